#!/usr/bin/env python3
"""A loopback HTTP server for the request benchmarks: one short answer per connection, then the
connection is closed. Binds 127.0.0.1 on a port the system chooses, prints it, and ends when
standard input closes or after --seconds (default 600), whichever comes first.

One thread waits on both the listener and standard input, so the end of either is seen at once: a
listener closed from another thread would not wake a blocked accept()."""
import argparse
import socket

from loopback_server import serve

parser = argparse.ArgumentParser()
parser.add_argument("--seconds", type=float, default=600)
args = parser.parse_args()

ANSWER = b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"
# A client that connects and sends nothing may hold the server this long, no longer.
CLIENT_SECONDS = 5


def answer(connection: socket.socket) -> None:
    with connection:
        connection.settimeout(CLIENT_SECONDS)
        try:
            head = b""
            while b"\r\n\r\n" not in head:
                chunk = connection.recv(65536)
                if not chunk:
                    break
                head += chunk
            connection.sendall(ANSWER)
        except OSError:
            pass


serve(answer, args.seconds, backlog=64)
