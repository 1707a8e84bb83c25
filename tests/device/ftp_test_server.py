"""An independent FTP server for the FTP client's integration tests.

Prints "ready port=N" once it listens on 127.0.0.1 (port chosen by the system).
Modes:
  normal     pyftpdlib with a few extra commands (XBUSY answers 450, XSLEEP
             never answers, GVER answers a device version line)
  silent     accepts connections and never sends a byte
  drop-retr  the server process dies after sending the first chunk of a download
  drop-stor  the server process dies after receiving the first chunk of an upload
"""
import argparse
import logging
import os
import socket
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, proto_cmds
from pyftpdlib.servers import FTPServer


def ready(port):
    print("ready port=%d" % port, flush=True)


def run_silent():
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(8)
    ready(server.getsockname()[1])
    held = []
    while True:
        conn, _ = server.accept()
        held.append(conn)


class DyingFile:
    """Passes the first chunk through, then ends the whole server abruptly."""

    def __init__(self, real):
        self.real = real
        self.calls = 0
        self.name = real.name
        self.closed = False

    def _step(self):
        self.calls += 1
        if self.calls > 1:
            os._exit(3)

    def read(self, size=-1):
        self._step()
        return self.real.read(size)

    def write(self, data):
        self._step()
        return self.real.write(data)

    def close(self):
        self.closed = True
        self.real.close()


def dying_fs(mode):
    class DyingFS(AbstractedFS):
        def open(self, filename, open_mode):
            real = super().open(filename, open_mode)
            if ("r" in open_mode) == (mode == "drop-retr"):
                return DyingFile(real)
            return real

    return DyingFS


class TestHandler(FTPHandler):
    proto_cmds = dict(proto_cmds)
    for name in ("XBUSY", "XSLEEP", "GVER"):
        proto_cmds[name] = dict(perm=None, auth=True, arg=None, help="Syntax: %s (test)." % name)

    def ftp_XBUSY(self, line):
        self.respond("450 Busy, try again later.")

    def ftp_XSLEEP(self, line):
        pass  # never answers

    def ftp_GVER(self, line):
        self.respond("200 0E0D0203; 0; 0E0D0200; RAM: 4096")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--mode", default="normal")
    parser.add_argument("--masquerade", default=None)
    args = parser.parse_args()
    if args.mode == "silent":
        run_silent()
        return
    logging.basicConfig(level=logging.ERROR)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    TestHandler.authorizer = authorizer
    TestHandler.auth_failed_timeout = 0
    TestHandler.banner = "test server ready"
    if args.masquerade:
        TestHandler.masquerade_address = args.masquerade
    if args.mode in ("drop-retr", "drop-stor"):
        TestHandler.abstracted_fs = dying_fs(args.mode)
    server = FTPServer(("127.0.0.1", 0), TestHandler)
    ready(server.address[1])
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
