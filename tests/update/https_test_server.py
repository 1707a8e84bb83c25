#!/usr/bin/python3
"""Update server for the tests: HTTPS on 127.0.0.1, a port chosen by the system.

Serves the files under --root. A first path segment picks a misbehaviour:
  /hang/...      reads the request and never answers
  /redirect/...  answers 302 to the same path on another host name ("localhost")
  /endless/...   answers 200 without a length and sends bytes until the client leaves
  /big/...       announces a body of 10 GB
Prints "ready port=N" when it listens, then "request PATH ua=USER-AGENT" per request.
"""
import argparse
import http.server
import os
import ssl
import sys
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    args = parser.parse_args()
    root = os.path.realpath(args.root)

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *unused):
            pass

        def do_GET(self):
            print("request %s ua=%s" % (self.path, self.headers.get("User-Agent", "")), flush=True)
            first = self.path.split("/")[1] if self.path.count("/") > 1 else ""
            if first == "hang":
                time.sleep(120)
                return
            if first == "redirect":
                port = self.server.server_address[1]
                rest = self.path[len("/redirect"):]
                self.send_response(302)
                self.send_header("Location", "https://localhost:%d%s" % (port, rest))
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if first == "endless":
                self.send_response(200)
                self.send_header("Connection", "close")
                self.end_headers()
                chunk = b"x" * 65536
                try:
                    while True:
                        self.wfile.write(chunk)
                except OSError:
                    return
            if first == "big":
                self.send_response(200)
                self.send_header("Content-Length", str(10 * 1024 ** 3))
                self.end_headers()
                return
            path = os.path.realpath(os.path.join(root, self.path.lstrip("/").split("?")[0]))
            if not path.startswith(root + os.sep) or not os.path.isfile(path):
                self.send_error(404)
                return
            with open(path, "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    class Server(http.server.ThreadingHTTPServer):
        daemon_threads = True

        def handle_error(self, request, client_address):
            # Refused handshakes and clients that leave early are what the tests provoke.
            pass

    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    # The handshake runs in the request's thread, so a client that stalls there
    # holds up no other test.
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    print("ready port=%d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
