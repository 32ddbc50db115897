"""Runs a program on a pseudo-terminal and renders what it shows with a terminal emulator (pyte).

Tests read the rendered screen, not the bytes: under Wine the bytes are the Wine console's own
(cursor moves, "\\r\\n"), while the screen a user sees is the same on both platforms.
"""
import codecs
import fcntl
import os
import pty
import select
import signal
import struct
import termios
import time
from pathlib import Path

import pyte

ROWS, COLUMNS = 40, 160


class Screen(pyte.Screen):
    """A pyte screen that also remembers every line it showed, such as a progress bar later erased."""

    def __init__(self, columns=COLUMNS):
        super().__init__(columns, ROWS)
        self.shown = set()
        self.raw = ""  # the bytes the terminal received, "\r\n" as "\n": under Wine, the console's, not the program's

    def _remember_line(self):
        self.shown.add(self.display[self.cursor.y].rstrip())

    def draw(self, data):
        super().draw(data)
        self._remember_line()

    def erase_in_line(self, how=0, private=False):
        self._remember_line()
        super().erase_in_line(how, private)

    def erase_in_display(self, how=0, *args, **kwargs):
        self.shown.update(line.rstrip() for line in self.display)
        super().erase_in_display(how, *args, **kwargs)

    @property
    def rows(self):
        """The screen's lines without trailing blanks, up to the last line with text."""
        lines = [line.rstrip() for line in self.display]
        while lines and not lines[-1]:
            lines.pop()
        return lines

    @property
    def text(self):
        return "\n".join(self.rows)

    def showed(self, text):
        """Whether text was on one line of the screen at some moment."""
        return any(text in line for line in self.shown | set(self.rows))

    def colour(self, text):
        """The foreground colour ("default", "red", ...) of text where it first appears on the screen."""
        for y, line in enumerate(self.display):
            x = line.find(text)
            if x < 0:
                continue
            colours = {self.buffer[y][x + i].fg for i in range(len(text))}
            assert len(colours) == 1, f"{text!r} has several colours: {colours}"
            return colours.pop()
        raise AssertionError(f"{text!r} is not on the screen:\n{self.text}")


def run(command, env, cwd, answers=(), timeout=20, stderr_to=None, columns=COLUMNS):
    """Runs command with standard input, output and error on one terminal `columns` wide (standard error
    in the file stderr_to when given). answers is a list of (text, reply): once text shows on the screen
    (or in stderr_to), reply is typed; a text of None types reply at once, ahead of anything shown.
    Fails when the program hasn't ended within timeout seconds."""
    pid, fd = pty.fork()
    if pid == 0:
        try:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, columns, 0, 0))
            if stderr_to:
                os.dup2(os.open(stderr_to, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), 2)
            os.chdir(cwd)
            os.execve(command[0], command, env)
        finally:
            os._exit(127)
    screen = Screen(columns)
    stream = pyte.Stream(screen)
    decoder = codecs.getincrementaldecoder("utf-8")("replace")
    raw = b""
    pending = list(answers)
    deadline = time.monotonic() + timeout
    try:
        while time.monotonic() < deadline:
            if pending:
                text, reply = pending[0]
                errors = Path(stderr_to).read_text(errors="replace") if stderr_to and Path(stderr_to).exists() else ""
                if text is None or text in screen.text or text in errors:
                    # As a person would, type once the prompt has settled: Wine's console on a
                    # pseudo-terminal can drop keys that arrive before the program reads.
                    if text is not None:
                        time.sleep(1.0)
                    os.write(fd, reply.encode())
                    pending.pop(0)
            ready, _, _ = select.select([fd], [], [], 0.05)
            if not ready:
                continue
            try:
                chunk = os.read(fd, 65536)
            except OSError:  # EIO: the program and all it started have closed the terminal
                break
            if not chunk:
                break
            raw += chunk
            stream.feed(decoder.decode(chunk))
        else:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            raise AssertionError(f"still running after {timeout} s; the screen:\n{screen.text}")
        code = wait(pid, deadline)
    finally:
        os.close(fd)
    assert not pending, f"the program ended before showing {pending[0][0]!r}; the screen:\n{screen.text}"
    screen.raw = raw.decode("utf-8", "replace").replace("\r\n", "\n")
    return code, screen


def wait(pid, deadline):
    """The exit code of pid, which has closed its terminal; killed if it hasn't ended by deadline."""
    while True:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return os.waitstatus_to_exitcode(status)
        if time.monotonic() >= deadline:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            raise AssertionError("the program closed its terminal but did not end")
        time.sleep(0.02)
