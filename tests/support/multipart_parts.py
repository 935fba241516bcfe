#!/usr/bin/env python3
"""Reads a multipart/form-data request as a capture server recorded it (the file named by the
argument: request line, headers, empty line, body) and parses it with Python's email package.
Prints one line per part: HEX(name) HEX(file name, empty when none) HEX(content)."""
import email
import email.policy
import sys

with open(sys.argv[1], "rb") as request:
    raw = request.read()
head, _, body = raw.partition(b"\r\n\r\n")
content_type = next(line.split(b":", 1)[1].strip() for line in head.split(b"\r\n")[1:]
                    if line.lower().startswith(b"content-type:"))
message = email.message_from_bytes(b"Content-Type: " + content_type + b"\r\n\r\n" + body,
                                   policy=email.policy.HTTP)
for part in message.iter_parts():
    name = part.get_param("name", header="content-disposition") or ""
    file_name = part.get_filename() or ""
    content = part.get_payload(decode=True) or b""
    print(name.encode().hex(), file_name.encode().hex(), content.hex())
