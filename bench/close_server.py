#!/usr/bin/env python3
"""A loopback HTTP server for the request benchmarks: one short answer per connection, then the
connection is closed. Binds 127.0.0.1 on a port the system chooses, prints it, and ends when
standard input closes or after --seconds (default 600)."""
import argparse
import socket
import sys
import threading

parser = argparse.ArgumentParser()
parser.add_argument("--seconds", type=float, default=600)
args = parser.parse_args()

ANSWER = b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"
listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(64)
print(listener.getsockname()[1], flush=True)


def watch_stdin():
    sys.stdin.read()
    listener.close()


threading.Thread(target=watch_stdin, daemon=True).start()
threading.Timer(args.seconds, listener.close).start()
while True:
    try:
        connection, _ = listener.accept()
    except OSError:
        break
    with connection:
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = connection.recv(65536)
            if not chunk:
                break
            head += chunk
        try:
            connection.sendall(ANSWER)
        except OSError:
            pass
