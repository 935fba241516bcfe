#!/usr/bin/env python3
"""A real FTP server for the tests: pyftpdlib on 127.0.0.1, one user with a password, read-only.

Usage: ftp_server.py ROOT USER PASSWORD LOG
Listens on port 21 when it can, otherwise on a port the system chooses, and prints the port on the
first line of standard output. Passive mode is refused, so a download only works in active mode.
Every command it receives is appended to LOG (the password replaced).
"""
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

root, user, password, log_path = sys.argv[1:5]
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elr")


class Handler(FTPHandler):
    def pre_process_command(self, line, cmd, arg):
        with open(log_path, "a", encoding="utf-8", errors="replace") as log:
            log.write(("PASS ****" if cmd == "PASS" else line) + "\n")
        super().pre_process_command(line, cmd, arg)

    def ftp_PASV(self, line):
        self.respond("502 Passive mode is switched off here.")

    def ftp_EPSV(self, line):
        self.respond("502 Passive mode is switched off here.")


Handler.authorizer = authorizer
Handler.banner = "Quillmox test FTP server"
Handler.auth_failed_timeout = 0.05  # a refused login answers at once
logging.basicConfig(level=logging.CRITICAL)

server = None
for port in (21, 0):
    try:
        server = FTPServer(("127.0.0.1", port), Handler)
        break
    except OSError:
        continue
if server is None:
    sys.exit("no port to listen on")
print(server.socket.getsockname()[1], flush=True)
server.serve_forever(handle_exit=True)
