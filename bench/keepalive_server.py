#!/usr/bin/env python3
"""A loopback HTTP server for the connection-reuse benchmark: each connection is kept open and
answered request after request (HTTP/1.1 keep-alive, a short answer of known length) until the
client closes it. With --cert and --key it speaks TLS. Binds 127.0.0.1 on a port the system
chooses, prints it, and ends when standard input closes or after --seconds (default 600).

Connections are served one after the other, as the benchmark's clients make them: one at a time."""
import argparse
import socket
import ssl

from loopback_server import serve

parser = argparse.ArgumentParser()
parser.add_argument("--seconds", type=float, default=600)
parser.add_argument("--cert")
parser.add_argument("--key")
args = parser.parse_args()

ANSWER = b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok"
# A client that keeps a connection open and sends nothing may hold the server this long, no longer.
CLIENT_SECONDS = 5

context = None
if args.cert:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)


def answer(connection: socket.socket) -> None:
    connection.settimeout(CLIENT_SECONDS)
    # As servers do: without it a TLS 1.3 answer waits for the client's delayed acknowledgement of
    # the session tickets (about 40 ms on every new connection).
    connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    try:
        if context is not None:
            connection = context.wrap_socket(connection, server_side=True)
        with connection:
            pending = b""
            while True:
                while b"\r\n\r\n" not in pending:
                    chunk = connection.recv(65536)
                    if not chunk:
                        return
                    pending += chunk
                # The benchmark's requests are GETs: the head is the whole request.
                pending = pending[pending.index(b"\r\n\r\n") + 4:]
                connection.sendall(ANSWER)
    except (OSError, ssl.SSLError):
        pass


serve(answer, args.seconds, backlog=64)
