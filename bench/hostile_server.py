#!/usr/bin/env python3
"""A loopback HTTP server for bench/hostile_compare.sh: answers that a careless client pays for in
memory or time. Binds 127.0.0.1 on a port the system chooses, prints it, and ends when standard
input closes or after --seconds (default 900).

  /file        the bytes of --file, with their length
  /endless     text lines without end (no length, the connection stays open until the client leaves)
"""
import argparse
import os
import socket
import sys
import threading

parser = argparse.ArgumentParser()
parser.add_argument("--seconds", type=float, default=900)
parser.add_argument("--file", default=None)
args = parser.parse_args()

listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(16)
print(listener.getsockname()[1], flush=True)


def watch_stdin():
    sys.stdin.read()
    listener.close()


def answer(connection, target):
    if target == "/file" and args.file:
        size = os.path.getsize(args.file)
        connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                           b"Content-Length: %d\r\nConnection: close\r\n\r\n" % size)
        with open(args.file, "rb") as source:
            connection.sendfile(source)
    elif target == "/endless":
        connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n")
        block = b"the same line of text, once more and for ever\n" * 20000
        while True:
            connection.sendall(block)
    else:
        connection.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")


def serve(connection):
    with connection:
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = connection.recv(65536)
            if not chunk:
                return
            head += chunk
        target = head.split(b" ", 2)[1].decode("latin-1")
        try:
            answer(connection, target)
        except OSError:
            pass


threading.Thread(target=watch_stdin, daemon=True).start()
timer = threading.Timer(args.seconds, listener.close)
timer.daemon = True
timer.start()
while True:
    try:
        connection, _ = listener.accept()
    except OSError:
        break
    threading.Thread(target=serve, args=(connection,), daemon=True).start()
