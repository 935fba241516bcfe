"""The loop the benchmarks' own servers share: a listener on 127.0.0.1 with a port the system
chooses (printed on the first line of standard output), each connection handed to `answer` in turn,
until standard input closes or `seconds` have passed."""
import os
import selectors
import socket
import sys
import time
from typing import Callable


def serve(answer: Callable[[socket.socket], None], seconds: float, backlog: int) -> None:
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(backlog)
    listener.setblocking(False)
    print(listener.getsockname()[1], flush=True)

    selector = selectors.DefaultSelector()
    selector.register(listener, selectors.EVENT_READ)
    selector.register(sys.stdin, selectors.EVENT_READ)
    deadline = time.monotonic() + seconds
    with listener, selector:
        while (remaining := deadline - time.monotonic()) > 0:
            for key, _ in selector.select(remaining):
                if key.fileobj is sys.stdin:
                    if not os.read(sys.stdin.fileno(), 65536):
                        sys.exit(0)
                    continue
                try:
                    connection, _ = listener.accept()
                except BlockingIOError:
                    continue
                connection.setblocking(True)
                try:
                    answer(connection)
                except OSError:
                    pass
