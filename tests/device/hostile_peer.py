"""Misbehaving peers for the device-link tests: each mode breaks one rule a
well-behaved device keeps. Listens on 127.0.0.1 (port chosen by the system)
and prints "ready port=N".

Modes:
  drip          greets with an endless multi-line reply, one byte every 50 ms
  modbus-wide   answers Modbus with another transaction id and a byte count of 4
  ftp           a small FTP server (login tester / Test-Pa55) with these options:
    --trickle       RETR sends one byte every 100 ms and never ends
    --huge-listing  NLST streams names without end
    --gver-multiline  GVER answers with a multi-line reply
    --cp1251        lists a Windows-1251 file name; RETR/DELE of it work
    --echo-pass     refuses the login with a reply that repeats the password
    --damaged       NLST answers "550 ... 0xff"
    --refuse-dele   DELE answers "550 permission denied"
    --greet-refuse  greets with "421 too many users"
    --refuse-user   USER answers "530 unknown user"
    --silent-pass   PASS is never answered
    --files A,B     names listed by NLST; RETR of a listed name sends "<name>"
  proxy         an FTP proxy to the device on 127.0.0.1:--target that breaks the
                first upload passing through it (the network path of a real device):
    --fault stall   after --after bytes, forwards nothing for --seconds, then
                    goes on passing what the client sends, its end of stream or
                    its reset alike
    --fault cut     after --after bytes, ends both sides of the data connection
                    normally (the device reads an end of file)
"""
import argparse
import re
import socket
import struct
import sys
import threading
import time

USER, PASSWORD = "tester", "Test-Pa55"
CP1251_NAME = "Звіт.cid".encode("cp1251")


def listen():
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(16)
    return server


def serve(server, handler, args):
    print("ready port=%d" % server.getsockname()[1], flush=True)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=guarded, args=(handler, conn, args), daemon=True).start()


def guarded(handler, conn, args):
    try:
        handler(conn, args)
    except OSError:
        pass
    finally:
        conn.close()


def drip(conn, args):
    while True:
        for byte in b"220-still greeting\r\n":
            conn.sendall(bytes([byte]))
            time.sleep(0.05)


def modbus_wide(conn, args):
    request = conn.recv(64)
    if len(request) < 12:
        return
    # Transaction id 7 (not the request's), byte count 4: two registers.
    reply = bytes([0, 7, 0, 0, 0, 7, 1, request[7], 4, 0x1A, 0x2B, 0x00, 0x00])
    conn.sendall(reply)
    time.sleep(0.2)


class FtpSession:
    def __init__(self, conn, args):
        self.conn, self.args = conn, args
        self.reader = conn.makefile("rb")
        self.data_server = None
        self.files = {name.encode("ascii"): ("<%s>" % name).encode("ascii") for name in args.files.split(",") if name}
        if args.cp1251:
            self.files[CP1251_NAME] = b"cyrillic"

    def reply(self, text):
        self.conn.sendall(text + b"\r\n")

    def data_connection(self):
        conn, _ = self.data_server.accept()
        self.data_server.close()
        return conn

    def run(self):
        if self.args.greet_refuse:
            self.reply(b"421 too many users")
            time.sleep(1)
            return
        self.reply(b"220 hostile peer")
        while True:
            line = self.reader.readline()
            if not line:
                return
            command, _, arg = line.rstrip(b"\r\n").partition(b" ")
            handler = getattr(self, "cmd_" + command.decode("ascii", "replace").upper(), None)
            if handler is None:
                self.reply(b"502 not implemented")
            elif handler(arg) is False:
                return

    def cmd_USER(self, arg):
        self.reply(b"530 unknown user" if self.args.refuse_user else b"331 password please")

    def cmd_PASS(self, arg):
        if self.args.silent_pass:
            time.sleep(60)
        if self.args.echo_pass or arg != PASSWORD.encode():
            self.reply(b"530 wrong password " + arg)
        else:
            self.reply(b"230 logged in")

    def cmd_TYPE(self, arg):
        self.reply(b"200 type set")

    def cmd_PASV(self, arg):
        self.data_server = listen()
        port = self.data_server.getsockname()[1]
        self.reply(b"227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port // 256, port % 256))

    def cmd_NLST(self, arg):
        if self.args.damaged:
            self.reply(b"550 file system error 0xff")
            return
        data = self.data_connection()
        self.reply(b"150 listing")
        try:
            if self.args.huge_listing:
                chunk = b"".join(b"FILE%07d.BIN\r\n" % i for i in range(10000))
                while True:
                    data.sendall(chunk)
            data.sendall(b"".join(name + b"\r\n" for name in self.files))
        finally:
            data.close()
        self.reply(b"226 done")

    def cmd_RETR(self, arg):
        name = arg[3:] if arg.startswith(b"../") else arg
        if name not in self.files and not self.args.trickle:
            self.reply(b"550 no such file")
            return
        data = self.data_connection()
        self.reply(b"150 sending")
        try:
            if self.args.trickle:
                while True:
                    data.sendall(b"x")
                    time.sleep(0.1)
            data.sendall(self.files[name])
        finally:
            data.close()
        self.reply(b"226 done")

    def cmd_DELE(self, arg):
        if self.args.refuse_dele:
            self.reply(b"550 permission denied")
        elif arg in self.files:
            del self.files[arg]
            self.reply(b"250 deleted")
        else:
            self.reply(b"550 no such file")

    def cmd_GVER(self, arg):
        if self.args.gver_multiline:
            self.reply(b"200-Device versions follow")
            self.reply(b" build 17; serial 00AB")
        self.reply(b"200 0E0D0203; 0; 0E0D0200; RAM: 4096")

    def cmd_QUIT(self, arg):
        self.reply(b"221 bye")
        return False


def reset(sock):
    """Closes with a reset rather than an end of stream. The socket goes only
    once no thread reads it any more: the reader is woken first."""
    try:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        sock.shutdown(socket.SHUT_RD)
    except OSError:
        pass
    sock.close()


class Proxy:
    def __init__(self, args):
        self.args = args
        self.armed = True  # the first upload meets the fault
        self.lock = threading.Lock()

    def control(self, client, args):
        device = socket.create_connection(("127.0.0.1", args.target))
        threading.Thread(target=self.copy, args=(client, device, False), daemon=True).start()
        reader = device.makefile("rb")
        try:
            for line in reader:
                match = re.match(rb"227 .*\((\d+),(\d+),(\d+),(\d+),(\d+),(\d+)\)", line)
                if match:
                    port = int(match.group(5)) * 256 + int(match.group(6))
                    mine = self.open_data(port)
                    line = b"227 Entering Passive Mode (127,0,0,1,%d,%d)\r\n" % (mine // 256, mine % 256)
                client.sendall(line)
        except OSError:
            pass
        try:
            client.shutdown(socket.SHUT_WR)
        except OSError:
            pass
        time.sleep(0.5)
        device.close()

    def open_data(self, device_port):
        server = socket.socket()
        # A small window, so that a stalled upload fills it soon.
        server.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 32768)
        server.bind(("127.0.0.1", 0))
        server.listen(1)

        def accept():
            server.settimeout(30)
            try:
                client, _ = server.accept()
            except OSError:
                return
            finally:
                server.close()
            device = socket.create_connection(("127.0.0.1", device_port))
            threading.Thread(target=self.copy, args=(device, client, False), daemon=True).start()
            self.copy(client, device, True)

        threading.Thread(target=accept, daemon=True).start()
        return server.getsockname()[1]

    def copy(self, source, target, upload):
        faulty, passed = False, 0
        while True:
            try:
                data = source.recv(65536)
            except OSError:
                reset(target)  # a reset is passed on as a reset
                return
            if not data:
                try:
                    target.shutdown(socket.SHUT_WR)
                except OSError:
                    pass
                return
            if upload and not faulty and passed == 0:
                with self.lock:
                    faulty, self.armed = self.armed, False
            if faulty and passed + len(data) >= self.args.after:
                head = self.args.after - passed
                target.sendall(data[:head])
                faulty = False
                print("fault %s after %d bytes" % (self.args.fault, self.args.after), flush=True)
                if self.args.fault == "cut":
                    target.shutdown(socket.SHUT_WR)
                    source.close()
                    time.sleep(0.5)
                    target.close()
                    return
                time.sleep(self.args.seconds)
                data = data[head:]
            passed += len(data)
            try:
                target.sendall(data)
            except OSError:
                reset(source)
                return


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["drip", "modbus-wide", "ftp", "proxy"])
    parser.add_argument("--trickle", action="store_true")
    parser.add_argument("--huge-listing", action="store_true")
    parser.add_argument("--gver-multiline", action="store_true")
    parser.add_argument("--cp1251", action="store_true")
    parser.add_argument("--echo-pass", action="store_true")
    parser.add_argument("--damaged", action="store_true")
    parser.add_argument("--refuse-dele", action="store_true")
    parser.add_argument("--greet-refuse", action="store_true")
    parser.add_argument("--refuse-user", action="store_true")
    parser.add_argument("--silent-pass", action="store_true")
    parser.add_argument("--files", default="")
    parser.add_argument("--target", type=int, default=0)
    parser.add_argument("--fault", choices=["stall", "cut"], default="stall")
    parser.add_argument("--after", type=int, default=0)
    parser.add_argument("--seconds", type=float, default=0)
    args = parser.parse_args()
    handlers = {"drip": drip, "modbus-wide": modbus_wide, "ftp": lambda conn, a: FtpSession(conn, a).run(),
                "proxy": Proxy(args).control}
    serve(listen(), handlers[args.mode], args)


if __name__ == "__main__":
    sys.exit(main())
