#!/usr/bin/env python3
"""A loopback HTTP server for the answer-memory benchmarks: GET /SIZE/FRAMING[/LINE] answers SIZE bytes
of ASCII text lines (of LINE bytes each, line break included; 67 unless given), made as they are sent
(the server holds 64 KiB, whatever SIZE is). FRAMING is
  length   Content-Length: SIZE
  chunked  Transfer-Encoding: chunked, no length
  close    HTTP/1.0, no length: the end of the connection ends the body
  gzip     the text gzip-compressed, chunked: the client learns the size only by decoding
Binds 127.0.0.1 on a port the system chooses, prints it, answers one connection at a time, and ends
when standard input closes or after --seconds (default 900), whichever comes first."""
import argparse
import socket
import zlib

from loopback_server import serve

parser = argparse.ArgumentParser()
parser.add_argument("--seconds", type=float, default=900)
args = parser.parse_args()

LINE = b"0123456789 the quick brown fox jumps over the lazy dog 0123456789\n"


def block_of(line_bytes: int) -> bytes:
    """About 64 KiB of text: the default line's block cut at 64 KiB as before, or whole lines of
    `line_bytes` bytes each."""
    if line_bytes == len(LINE):
        return (LINE * (65536 // len(LINE) + 1))[:65536]
    line = (LINE * (line_bytes // len(LINE) + 1))[:max(0, line_bytes - 1)] + b"\n"
    return line * max(1, 65536 // len(line))

CLIENT_SECONDS = 30


def pieces(size: int, block: bytes):
    """The body in pieces of at most 64 KiB."""
    left = size
    while left > 0:
        n = min(left, len(block))
        yield block[:n]
        left -= n


def send_chunk(connection: socket.socket, data: bytes) -> None:
    if data:
        connection.sendall(b"%x\r\n" % len(data) + data + b"\r\n")


def answer(connection: socket.socket) -> None:
    with connection:
        connection.settimeout(CLIENT_SECONDS)
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = connection.recv(65536)
            if not chunk:
                return
            head += chunk
        target = head.split(b" ", 2)[1].decode("ascii", "replace")
        parts = target.strip("/").split("/")
        try:
            size, framing = int(parts[0]), parts[1]
            block = block_of(int(parts[2]) if len(parts) > 2 else len(LINE))
        except (IndexError, ValueError):
            connection.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            return
        text = b"Content-Type: text/plain\r\n"
        if framing == "length":
            connection.sendall(b"HTTP/1.1 200 OK\r\n" + text + b"Content-Length: %d\r\nConnection: close\r\n\r\n" % size)
            for piece in pieces(size, block):
                connection.sendall(piece)
        elif framing == "chunked":
            connection.sendall(b"HTTP/1.1 200 OK\r\n" + text + b"Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n")
            for piece in pieces(size, block):
                send_chunk(connection, piece)
            connection.sendall(b"0\r\n\r\n")
        elif framing == "close":
            connection.sendall(b"HTTP/1.0 200 OK\r\n" + text + b"\r\n")
            for piece in pieces(size, block):
                connection.sendall(piece)
        elif framing == "gzip":
            connection.sendall(b"HTTP/1.1 200 OK\r\n" + text +
                               b"Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n")
            compressor = zlib.compressobj(1, zlib.DEFLATED, 16 + zlib.MAX_WBITS)
            for piece in pieces(size, block):
                send_chunk(connection, compressor.compress(piece))
            send_chunk(connection, compressor.flush())
            connection.sendall(b"0\r\n\r\n")
        else:
            connection.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")


serve(answer, args.seconds, backlog=8)
