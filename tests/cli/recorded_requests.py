#!/usr/bin/env python3
"""The requests a capture server recorded (one file, one request after the other: head, empty line,
Content-Length bytes of body), for the import tests.

  recorded_requests.py har FILE BASE         a HAR 1.2 file of the requests, as a browser saves
                                             them, URLs under BASE
  recorded_requests.py compare A B [NAME...]  whether B holds the same requests as A: method, target,
                                             body (multipart bodies part by part) and the headers
                                             NAME (all of A's but those the sender writes itself
                                             when no NAME is given); one line per difference
"""
import email
import email.policy
import json
import sys

OWN_HEADERS = {"content-length", "accept-encoding", "connection", "expect"}


def requests(path):
    with open(path, "rb") as f:
        data = f.read()
    found = []
    while data:
        head, _, rest = data.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        method, target, version = lines[0].split(" ", 2)
        headers = [tuple(part.strip() for part in line.split(":", 1)) for line in lines[1:]]
        length = next((int(v) for n, v in headers if n.lower() == "content-length"), 0)
        found.append({"method": method, "target": target, "version": version, "headers": headers,
                      "body": rest[:length]})
        data = rest[length:]
    return found


def values(request, name):
    return [v for n, v in request["headers"] if n.lower() == name.lower()]


def body_of(request):
    content_type = ";".join(values(request, "content-type"))
    if not content_type.lower().startswith("multipart/form-data"):
        return request["body"]
    message = email.message_from_bytes(b"Content-Type: " + content_type.encode("latin-1") + b"\r\n\r\n" +
                                       request["body"], policy=email.policy.HTTP)
    return [(part.get_param("name", header="content-disposition") or "", part.get_filename() or "",
             part.get_payload(decode=True) or b"") for part in message.iter_parts()]


def har(path, base):
    entries = []
    for request in requests(path):
        headers = [{"name": n, "value": v} for n, v in request["headers"]]
        cookies = []
        for line in values(request, "cookie"):
            for pair in line.split(";"):
                name, _, value = pair.strip().partition("=")
                cookies.append({"name": name, "value": value})
        har_request = {"method": request["method"], "url": base + request["target"],
                       "httpVersion": request["version"], "headers": headers, "cookies": cookies,
                       "queryString": [], "headersSize": -1, "bodySize": len(request["body"])}
        if request["body"]:
            har_request["postData"] = {"mimeType": ";".join(values(request, "content-type")),
                                       "text": request["body"].decode("utf-8")}
        entries.append({"startedDateTime": "2027-01-01T00:00:00.000Z", "time": 1, "request": har_request,
                        "response": {"status": 200, "statusText": "OK", "httpVersion": "HTTP/1.1",
                                     "headers": [], "cookies": [], "content": {"size": 0, "mimeType": ""},
                                     "redirectURL": "", "headersSize": -1, "bodySize": 0},
                        "cache": {}, "timings": {"send": 0, "wait": 1, "receive": 0}})
    json.dump({"log": {"version": "1.2", "creator": {"name": "recorded_requests", "version": "1"},
                       "entries": entries}}, sys.stdout, ensure_ascii=False, indent=1)


def compare(path_a, path_b, names):
    a, b = requests(path_a), requests(path_b)
    differences = []
    if len(a) != len(b):
        differences.append(f"{len(a)} requests, then {len(b)}")
    for i, (first, second) in enumerate(zip(a, b), 1):
        for key in ("method", "target"):
            if first[key] != second[key]:
                differences.append(f"request {i}: {key} {first[key]!r}, then {second[key]!r}")
        wanted = names or sorted({n.lower() for n, _ in first["headers"]} - OWN_HEADERS)
        for name in wanted:
            if values(first, name) != values(second, name):
                differences.append(f"request {i}: {name} {values(first, name)}, then {values(second, name)}")
        if body_of(first) != body_of(second):
            differences.append(f"request {i}: body {body_of(first)!r}, then {body_of(second)!r}")
    for line in differences:
        print(line)
    return 1 if differences else 0


if __name__ == "__main__":
    if sys.argv[1] == "har":
        har(sys.argv[2], sys.argv[3])
    else:
        sys.exit(compare(sys.argv[2], sys.argv[3], sys.argv[4:]))
