"""What differs, by design, between the Linux program and the Windows one (run under Wine).

BRONTAVEL_PLATFORM=windows runs the suite against BRONTAVEL_BIN as a Windows program under Wine;
otherwise BRONTAVEL_BIN is a Linux program. Tests ask `PLATFORM` for the few things that differ,
never test the platform themselves.
"""
import os
import re
import stat
import subprocess
from contextlib import contextmanager
from pathlib import Path

import pytest

import wine
from git_bridge import GitBridge

ROOT = Path(__file__).resolve().parents[2]


class Linux:
    name = "linux"
    launch_time = 0.3  # seconds a started launcher may take to record its call
    service_host = "127.0.0.1"  # where the test services listen, as the program names it

    def __init__(self, program):
        self.program = program

    def start(self, worker):
        pass

    def stop(self):
        pass

    def command(self, args):
        return [self.program, *args]

    def shell_command(self, args):
        """The command that runs the program as a shell started it."""
        return self.command(args)

    termination_signals = pytest.mark.skipif(False, reason="")
    started_alone_on_a_console = pytest.mark.skip(reason="only Windows tells a start from the file explorer")

    def prepare(self, cli):
        """Sets up cli's folders for one test; returns the environment that points the program at them."""
        # A browser launcher that only records what it was asked to open.
        launcher = cli.bin / "xdg-open"
        launcher.write_text(f'#!/bin/sh\nIFS="$(printf \'\\t\')"; printf "%s\\n" "$*" >> "{cli.browser_log}"\n')
        launcher.chmod(0o755)
        return {"PATH": f"{cli.bin}:{os.environ.get('PATH', '/usr/bin:/bin')}", "HOME": str(cli.home),
                "XDG_CONFIG_HOME": str(cli.config_home), "TMPDIR": str(cli.tmp)}

    def opened(self, line):
        """The address in one line of the browser log (the launcher records its arguments, tab-separated)."""
        assert "\t" not in line, line
        return line

    def remove_browser(self, cli):
        (cli.bin / "xdg-open").unlink()

    def browser_variable(self, cli):
        """A BROWSER value naming a program of the test's own that records only its arguments, to the same log."""
        launcher = cli.bin / "chosen-browser"
        launcher.write_text((cli.bin / "xdg-open").read_text())
        launcher.chmod(0o755)
        return str(launcher)

    def install_command(self, folder: Path):
        """Makes folder/brontavel start the program, for a shell that finds it on PATH."""
        (folder / "brontavel").symlink_to(self.program)

    def owner_only(self, path: Path):
        """Whether only the owner may use path (a file or a folder)."""
        wanted = 0o700 if path.is_dir() else 0o600
        return stat.S_IMODE(path.stat().st_mode) == wanted

    def archived_mode(self, mode):
        """The mode the archive gives a file of this mode."""
        return 0o755 if mode & 0o111 else 0o644

    no_special_files = pytest.mark.skipif(False, reason="")
    unix_shells = pytest.mark.skipif(False, reason="")
    no_access_list_changes = pytest.mark.skipif(False, reason="")

    def zone(self, name, offset):
        """The environment that makes the program show times in the zone name (standard offset "+05:30")."""
        return {"TZ": name}

    @contextmanager
    def trusting(self, ca: Path):
        """The environment in which the program trusts the certificates of ca."""
        yield {"SSL_CERT_FILE": str(ca)}

    def default_store(self):
        """The credential store every test has: none, since tests run without a session bus."""
        return None

    @contextmanager
    def credential_store(self, cli, locked=False):
        """A Secret Service of the test's own (gnome-keyring in a private session bus); yields the store,
        whose env points the program at it. A locked one refuses to store anything."""
        runtime = cli.root / "runtime"
        runtime.mkdir(mode=0o700)
        daemon = ("printf unlock | gnome-keyring-daemon --unlock --components=secrets" if not locked
                  else "gnome-keyring-daemon --start --components=secrets")
        env = {"HOME": str(cli.home), "XDG_RUNTIME_DIR": str(runtime), "PATH": "/usr/bin:/bin"}
        # The bus lives while the shell waits on its standard input.
        session = subprocess.Popen(
            ["dbus-run-session", "--", "sh", "-c", daemon + ' >/dev/null 2>&1; echo "$DBUS_SESSION_BUS_ADDRESS"; cat'],
            env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            address = session.stdout.readline().strip()
            assert address, "the session bus didn't start"
            yield SecretService({**env, "DBUS_SESSION_BUS_ADDRESS": address})
        finally:
            session.stdin.close()
            session.wait(timeout=10)


class Windows:
    """The .exe under Wine, in a prefix per test worker with a persistent server (see wine.py)."""
    name = "windows"
    launch_time = 2.0
    service_host = "localhost"  # Wine refuses a certificate for an address, whatever names it holds

    def __init__(self, program):
        self.program = program

    def start(self, worker):
        state = Path(os.environ.get("BRONTAVEL_WINE_STATE") or ROOT / "build-windows" / "e2e-wine")
        self.on_path, self.tools = wine.build_helpers(state / "helpers")
        self.prefix = wine.Prefix(state / f"prefix-{worker}", state / "server-tmp")
        self.prefix.start()
        home = state / f"git-home-{worker}"
        home.mkdir(parents=True, exist_ok=True)
        self.git = GitBridge(home)

    def stop(self):
        self.git.stop()
        self.prefix.stop()

    def command(self, args):
        return [wine.WINE, self.program, *args]

    def shell_command(self, args):
        # Through a stand-in for cmd.exe, which shares its console with the program.
        return [wine.WINE, str(self.tools / "shell.exe"), wine.windows_path(Path(self.program)), *args]

    def explorer_command(self, args):
        # Through a stand-in for the file explorer, which starts the program alone on a console.
        return [wine.WINE, str(self.tools / "explorer.exe"), wine.windows_path(Path(self.program)), *args]

    termination_signals = pytest.mark.skip(reason="Windows has no SIGTERM or SIGHUP: Wine ends the program at once")
    started_alone_on_a_console = pytest.mark.skipif(False, reason="")

    def prepare(self, cli):
        self.prefix.use_folders(cli.config_home, cli.tmp)
        return {**self.prefix.environment(), "WINEPATH": wine.windows_path(self.on_path),
                "BRONTAVEL_E2E_GIT": self.git.address, "BRONTAVEL_E2E_BROWSER_LOG": wine.windows_path(cli.browser_log)}

    def opened(self, line):
        # The stand-in records its arguments, tab-separated.
        handler, _, address = line.partition("\t")
        assert handler == "url.dll,FileProtocolHandler", line
        return address

    def remove_browser(self, cli):
        # Disabled, so neither the stand-in nor Wine's own (which would hand the address to the
        # desktop's browser) can start.
        cli.env["WINEDLLOVERRIDES"] += ";rundll32.exe=d"

    def browser_variable(self, cli):
        launcher = cli.bin / "chosen-browser.exe"
        launcher.write_bytes((self.on_path / "rundll32.exe").read_bytes())
        return wine.windows_path(launcher)

    def install_command(self, folder: Path):
        script = folder / "brontavel"
        script.write_text(f'#!/bin/sh\nexec {wine.WINE} "{self.program}" "$@"\n')
        script.chmod(0o755)

    def owner_only(self, path: Path):
        # Windows has no modes: each entry of the access list must let in the user or the system
        # account (always let in on Windows, and added by Wine, which keeps a list as a file mode).
        done = self.prefix.run(self.tools / "acl-of.exe", wine.windows_path(path))
        assert done.returncode == 0, done.stderr
        sddl, user = done.stdout.split()
        entries = [e.split(";") for e in re.findall(r"\(([^)]*)\)", sddl.partition("D:")[2])]
        return (all(e[0] == "A" and e[5] in (user, "SY") for e in entries)
                and any(e[5] == user and e[2] == "FA" for e in entries))

    def archived_mode(self, mode):
        return 0o644  # no execute bits

    unix_shells = pytest.mark.skip(reason="bash and fish get no answer from the program under Wine on a terminal; "
                                   "on Windows completion is PowerShell's")
    no_access_list_changes = pytest.mark.skip(
        reason="Wine keeps a folder's access list as its Linux mode and leaves that mode alone when a new list "
        "is set on a folder that exists")
    no_special_files = pytest.mark.skip(
        reason="Wine 8 shows a Linux symbolic link as the file or folder it points to, can't make a Windows one "
        "(CreateSymbolicLink does nothing), and can't read a Linux FIFO's details (Windows has none)")

    def zone(self, name, offset):
        # The C runtime's own form of TZ: a name, then the hours to add to local time to get UTC.
        sign = "-" if offset[0] == "+" else "+"
        return {"TZ": f"XXX{sign}{offset[1:]}"}

    @contextmanager
    def trusting(self, ca: Path):
        # Windows trusts only its certificate store.
        added = self.prefix.run(self.tools / "trust-ca.exe", "add", wine.windows_path(ca))
        assert added.returncode == 0, added.stderr
        try:
            yield {}
        finally:
            removed = self.prefix.run(self.tools / "trust-ca.exe", "remove", wine.windows_path(ca))
            assert removed.returncode == 0, removed.stderr

    def default_store(self):
        """The credential store every test has: the Credential Manager is always there."""
        return CredentialManager(self)

    @contextmanager
    def credential_store(self, cli, locked=False):
        if locked:
            pytest.skip("Wine's Credential Manager never refuses a credential, so a store that refuses can't be shown")
        yield CredentialManager(self)


LOGIN_KEYRING = "/org/freedesktop/secrets/collection/login"


class SecretService:
    """Reads the program's entries in a Secret Service, through secret-tool."""
    name = "the Secret Service"

    def __init__(self, env):
        self.env = {"DBUS_SESSION_BUS_ADDRESS": env["DBUS_SESSION_BUS_ADDRESS"]}
        self._tool_env = env

    def token(self, api):
        """The token kept for the address api, or None."""
        done = subprocess.run(["secret-tool", "lookup", "api", api], env=self._tool_env, capture_output=True,
                              text=True, timeout=20)
        return done.stdout if done.returncode == 0 else None

    def lock(self):
        """Locks the keyring, as a screen lock or a time-out does: its entries stay, unreadable."""
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
                        "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.Lock",
                        "['%s']" % LOGIN_KEYRING], env=self._tool_env, capture_output=True, timeout=20, check=True)

    def unlock(self):
        """Unlocks it with its password, without the prompt a headless session can't show."""
        import dbus
        bus = dbus.bus.BusConnection(self.env["DBUS_SESSION_BUS_ADDRESS"])
        try:
            service = bus.get_object("org.freedesktop.secrets", "/org/freedesktop/secrets")
            _, session = service.OpenSession("plain", dbus.String("", variant_level=1),
                                             dbus_interface="org.freedesktop.Secret.Service")
            service.UnlockWithMasterPassword(
                dbus.ObjectPath(LOGIN_KEYRING), (session, dbus.ByteArray(b""), dbus.ByteArray(b"unlock"), "text/plain"),
                dbus_interface="org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface")
        finally:
            bus.close()


class CredentialManager:
    """Reads the program's generic credentials in the prefix's Credential Manager."""
    name = "the Windows Credential Manager"
    env = {}

    def __init__(self, platform):
        self.platform = platform

    def lock(self):
        pytest.skip("the Windows Credential Manager has no lock")

    def token(self, api):
        done = self.platform.prefix.run(self.platform.tools / "cred-of.exe", "brontavel-cli:" + api)
        assert done.returncode in (0, 3), done.stderr
        return done.stdout if done.returncode == 0 else None


def current():
    program = os.environ.get("BRONTAVEL_BIN") or str(ROOT / "build" / "brontavel")
    return Windows(program) if os.environ.get("BRONTAVEL_PLATFORM") == "windows" else Linux(program)


PLATFORM = current()

# Only on Linux does the terminal receive the program's own bytes.
program_bytes_on_terminal = pytest.mark.skipif(
    PLATFORM.name == "windows", reason="Wine's console re-renders what the program writes with escape sequences of "
    "its own and has no dim, so under Wine only the rendered screen can be checked")
