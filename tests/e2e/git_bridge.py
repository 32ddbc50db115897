"""The Linux side of the "git.exe" stand-in (tests/windows/git-standin.cpp): runs the Linux git for
the Windows program under Wine, which can't get a Linux program's output itself.

The stand-in connects to loopback and sends netstrings ("LENGTH:BYTES,"): the key, the working
folder, the arguments, then an empty one; the answer is the exit code, standard output and standard
error. The key (passed in BRONTAVEL_E2E_GIT with the port) keeps other local programs from running git.
"""
import secrets
import socketserver
import subprocess
import threading


def read_field(stream):
    length = b""
    while (c := stream.read(1)) not in (b":", b""):
        length += c
    if not c or not length.isdigit():
        raise EOFError("not a netstring")
    data = stream.read(int(length) + 1)
    if len(data) != int(length) + 1 or data[-1:] != b",":
        raise EOFError("cut netstring")
    return data[:-1]


def field(data: bytes):
    return str(len(data)).encode() + b":" + data + b","


class GitBridge:
    def __init__(self, home):
        self.key = secrets.token_hex(16)
        # Like the program's git on Linux: no user or system settings leak in.
        self.env = {"PATH": "/usr/bin:/bin", "HOME": str(home), "LANG": "C.UTF-8", "GIT_CONFIG_NOSYSTEM": "1"}
        bridge = self

        class Handler(socketserver.StreamRequestHandler):
            def handle(self):
                try:
                    if read_field(self.rfile).decode() != bridge.key:
                        return
                    cwd = read_field(self.rfile)
                    args = []
                    while arg := read_field(self.rfile):
                        args.append(arg)
                except EOFError:
                    return
                done = subprocess.run([b"git", *args], cwd=cwd, env=bridge.env, capture_output=True,
                                      stdin=subprocess.DEVNULL, timeout=60)
                self.wfile.write(field(str(done.returncode).encode()) + field(done.stdout) + field(done.stderr))

        self.server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.thread = threading.Thread(target=self.server.serve_forever, args=(0.05,), daemon=True)
        self.thread.start()

    @property
    def address(self):
        """The value of BRONTAVEL_E2E_GIT for the stand-in."""
        return f"{self.server.server_address[1]} {self.key}"

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
