#!/usr/bin/python3
"""The host side of the wsl.exe stand-in used by the tests under Wine.

Plays the WSL distribution: each connection from the stand-in names a
program, its arguments and a HOME; this runs it on the Linux host, passes
its three standard streams through the connection and answers with its exit
status. When the stand-in goes away first (the shell terminated it), the
program is killed, as ending wsl.exe ends what it ran.

    wsl_host.py <port file>

Listens on a free loopback port, writes that port's number into the port
file once it listens, and serves until it is killed. The frames are those of
relay_protocol.hpp.
"""

import os
import select
import signal
import socket
import stat
import struct
import subprocess
import sys
import threading

ARGUMENT, HOST_PATH, HOME, DIRECTORY, RUN = b"A", b"X", b"H", b"C", b"R"
INPUT, INPUT_END = b"I", b"i"
OUTPUT, ERROR, EXIT, TAKEN = b"O", b"E", b"Q", b"T"


def receive_exactly(connection, size):
    data = bytearray()
    while len(data) < size:
        chunk = connection.recv(size - len(data))
        if not chunk:
            return None
        data += chunk
    return bytes(data)


def receive_frame(connection):
    header = receive_exactly(connection, 5)
    if header is None:
        return None, None
    (length,) = struct.unpack("<I", header[1:])
    payload = receive_exactly(connection, length)
    if payload is None:
        return None, None
    return header[:1], payload


class Session:
    def __init__(self, connection):
        self.connection = connection
        self.send_lock = threading.Lock()

    def send(self, kind, payload=b""):
        with self.send_lock:
            try:
                self.connection.sendall(kind + struct.pack("<I", len(payload)) + payload)
            except OSError:
                pass  # the stand-in is gone; the reader notices

    def pump(self, stream, kind):
        # What has piled up goes in one frame: a burst of short lines must
        # not trickle through one frame each.
        descriptor = stream.fileno()
        ended = False
        while not ended:
            data = os.read(descriptor, 1 << 16)
            if not data:
                break
            while len(data) < 1 << 18 and select.select([descriptor], [], [], 0)[0]:
                more = os.read(descriptor, 1 << 16)
                if not more:
                    ended = True
                    break
                data += more
            self.send(kind, data)
        stream.close()

    def run(self):
        args, home, directory = [], None, None
        while True:
            kind, payload = receive_frame(self.connection)
            if kind is None:
                return
            if kind in (ARGUMENT, HOST_PATH):
                arg = os.fsdecode(payload)
                args.append(arg)
                # Files on Windows drives show every permission inside WSL.
                if kind == HOST_PATH and os.path.isfile(arg):
                    mode = os.stat(arg).st_mode
                    os.chmod(arg, mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
            elif kind == HOME:
                home = os.fsdecode(payload)
            elif kind == DIRECTORY:
                directory = os.fsdecode(payload)
            elif kind == RUN:
                break

        environment = dict(os.environ)
        if home is not None:
            environment["HOME"] = home
        try:
            process = subprocess.Popen(
                args,
                stdin=subprocess.PIPE,
                stdout=subprocess.PIPE,
                stderr=subprocess.PIPE,
                env=environment,
                cwd=directory if directory and os.path.isdir(directory) else None,
                start_new_session=True,
            )
        except OSError as error:
            self.send(ERROR, f"wsl.exe: {args[0] if args else ''}: {error.strerror}\n".encode())
            self.send(EXIT, struct.pack("<I", 1))
            return

        pumps = [
            threading.Thread(target=self.pump, args=(process.stdout, OUTPUT), daemon=True),
            threading.Thread(target=self.pump, args=(process.stderr, ERROR), daemon=True),
        ]
        for pump in pumps:
            pump.start()

        def report_exit():
            status = process.wait()
            for pump in pumps:
                pump.join()
            self.send(EXIT, struct.pack("<I", status if status >= 0 else 128 - status))

        threading.Thread(target=report_exit, daemon=True).start()

        # Input, until the stand-in ends it or goes away.
        input_open = True
        while True:
            kind, payload = receive_frame(self.connection)
            if kind is None:
                break
            if kind == INPUT and input_open:
                try:
                    process.stdin.write(payload)
                    process.stdin.flush()
                    self.send(TAKEN)
                except (BrokenPipeError, ValueError):
                    input_open = False
            elif kind == INPUT_END and input_open:
                input_open = False
                try:
                    process.stdin.close()
                except BrokenPipeError:
                    pass
        # The stand-in has ended: whatever it ran ends with it.
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()
        self.connection.close()


def serve(connection):
    try:
        Session(connection).run()
    except Exception as error:  # one broken session must not end the helper
        print(f"wsl_host: {error!r}", file=sys.stderr)
        connection.close()


def main():
    port_file = sys.argv[1]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    with open(port_file + ".partial", "w") as out:
        out.write(str(listener.getsockname()[1]))
    os.replace(port_file + ".partial", port_file)
    while True:
        connection, _ = listener.accept()
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        threading.Thread(target=serve, args=(connection,), daemon=True).start()


if __name__ == "__main__":
    main()
