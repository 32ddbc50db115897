"""A Wine prefix for running the Windows program, headless, with one persistent wine server.

Wine finds its server through a socket under TMPDIR, so every program of a run gets the same fixed
TMPDIR (the program's own temporary folder comes from the prefix instead). Wine also takes APPDATA,
TEMP and TMP from the prefix, whatever the caller sets: a test reaches the program's settings and
temporary folders by pointing the prefix's user folders at its own with links (`use_folders`).
"""
import fcntl
import os
import shutil
import subprocess
from contextlib import contextmanager
from pathlib import Path

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver64"
MINGW = "x86_64-w64-mingw32-g++-posix"
HELPER_SOURCES = Path(__file__).resolve().parents[1] / "windows"

# Test helpers built with MinGW: (source, program name, extra libraries, found on the program's PATH).
HELPERS = [
    ("git-standin.cpp", "git.exe", ["-lws2_32"], True),
    ("rundll32-standin.cpp", "rundll32.exe", [], True),
    ("trust-ca.cpp", "trust-ca.exe", ["-lcrypt32"], False),
    ("acl-of.cpp", "acl-of.exe", ["-ladvapi32"], False),
    ("cred-of.cpp", "cred-of.exe", ["-ladvapi32"], False),
    ("shell-standin.cpp", "shell.exe", [], False),
    ("explorer-standin.cpp", "explorer.exe", [], False),
]


@contextmanager
def locked(path: Path):
    """Holds an exclusive lock on path (made if missing) across processes, such as parallel workers."""
    path.parent.mkdir(parents=True, exist_ok=True)
    with open(path, "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        yield


def build_helpers(dest: Path):
    """Compiles each helper whose program is missing or older than its source; returns (PATH folder, tools)."""
    on_path, tools = dest / "path", dest / "tools"
    with locked(dest / ".lock"):
        for source, name, libraries, found_on_path in HELPERS:
            src = HELPER_SOURCES / source
            exe = (on_path if found_on_path else tools) / name
            newest = max(p.stat().st_mtime for p in (src, *HELPER_SOURCES.glob("*.hpp")))
            if exe.exists() and exe.stat().st_mtime >= newest:
                continue
            exe.parent.mkdir(parents=True, exist_ok=True)
            partial = exe.with_suffix(".partial")
            try:
                subprocess.run([MINGW, "-std=c++23", "-O2", "-static", "-municode", "-o", str(partial), str(src),
                                *libraries], check=True, capture_output=True, timeout=300)
                partial.replace(exe)
            finally:
                partial.unlink(missing_ok=True)
    return on_path, tools


def windows_path(path: Path):
    """How a program under Wine names a Linux path: the Z: drive maps /."""
    return "Z:" + str(path).replace("/", "\\")


class Prefix:
    def __init__(self, path: Path, server_tmp: Path):
        self.path, self.server_tmp = path, server_tmp

    def environment(self):
        """What every program started under this prefix needs; a test's own variables go on top."""
        return {"WINEPREFIX": str(self.path), "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml=",
                "WINEARCH": "win64", "TMPDIR": str(self.server_tmp), "PATH": "/usr/bin:/bin",
                "HOME": str(Path.home()),
                # Wine sets this itself when its TLS library first loads, on whichever thread that is; a
                # program starting a child at that moment copies a held lock into the child, which hangs.
                "GNUTLS_SYSTEM_PRIORITY_FILE": "/dev/null"}

    def start(self):
        """Makes the prefix once (it is kept between runs) and starts its persistent server."""
        self.path.mkdir(parents=True, exist_ok=True)
        self.server_tmp.mkdir(parents=True, exist_ok=True)
        env = self.environment()
        # Its own standard streams, or whoever captures ours would wait for it to end. It fails when the
        # prefix's server is already running, which is as good.
        subprocess.run([WINESERVER, "-p"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        # The first program also starts the prefix's services, which keep the standard streams they
        # inherit: a program of our own starts them, so no test's output pipe is held open.
        first = ["wineboot", "--init"] if not (self.path / "system.reg").exists() else ["cmd", "/c", "exit"]
        subprocess.run([WINE, *first], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True, timeout=300)

    def stop(self):
        subprocess.run([WINESERVER, "-k"], env=self.environment(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)

    def use_folders(self, appdata: Path, temp: Path):
        """%AppData% and %TEMP% of every program started from now on are these folders."""
        users = [u for u in (self.path / "drive_c" / "users").iterdir() if u.name != "Public" and u.is_dir()]
        for link, target in ((users[0] / "AppData" / "Roaming", appdata), (users[0] / "Temp", temp)):
            if link.is_symlink():
                link.unlink()
            elif link.exists():
                shutil.rmtree(link)  # what wineboot put there; nothing run here needs it
            link.symlink_to(target, target_is_directory=True)

    def run(self, program, *args, env=None, timeout=60):
        """Runs a Windows program to its end: CompletedProcess with text output."""
        return subprocess.run([WINE, str(program), *map(str, args)], env={**self.environment(), **(env or {})},
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=timeout)

