import json
import os
import signal
import subprocess
import time
from pathlib import Path

import pytest

import terminal
from fake_service import FakeService, CertificateAuthority
from platform_support import PLATFORM


class Result:
    def __init__(self, code, out, err):
        self.code, self.out, self.err = code, out, err

    def __repr__(self):
        return f"Result(code={self.code}, out={self.out!r}, err={self.err!r})"


class Cli:
    """Runs the real binary with a home, settings folder, temp folder and working folder of its own."""

    def __init__(self, root: Path, service: FakeService, trust: dict):
        self.root = root
        self.service = service
        self.home = root / "home"
        self.config_home = root / "config"
        self.tmp = root / "tmp"
        self.cwd = root / "work"
        self.bin = root / "bin"
        for d in (self.home, self.config_home, self.tmp, self.cwd, self.bin):
            d.mkdir()
        self.browser_log = root / "browser.log"
        self.env = {
            **PLATFORM.prepare(self),
            **trust,
            "BRONTAVEL_API": service.url,
            "NO_COLOR": "1",
            "LANG": "C.UTF-8",
            "TZ": "UTC",  # the C runtime on Windows reads it too
        }

    @property
    def config_path(self):
        return self.config_home / "brontavel-cli" / "auth.json"

    def write_config(self, content):
        self.config_path.parent.mkdir(parents=True, exist_ok=True)
        self.config_path.write_text(content if isinstance(content, str) else json.dumps(content))

    def saved_token(self):
        """The token a login saved: in the platform's credential store when every test has one (Windows),
        else in the settings file."""
        saved = json.loads(self.config_path.read_text())
        store = PLATFORM.default_store()
        return store.token(saved["api"]) if store else saved.get("token")

    def sign_in(self, token="tok-123"):
        self.write_config({"token": token})

    def leftovers(self):
        """Files left in the temporary folder."""
        return sorted(p.name for p in self.tmp.iterdir())

    def browser_calls(self, expected=1, timeout=3):
        """The addresses the launcher was given. It runs detached, so wait for `expected` calls;
        with expected=0 give a late launch a moment to show up."""
        deadline = time.time() + (timeout if expected else PLATFORM.launch_time)
        while True:
            calls = self.browser_log.read_text().splitlines() if self.browser_log.exists() else []
            if (expected and len(calls) >= expected) or time.time() >= deadline:
                return [PLATFORM.opened(line) for line in calls]
            time.sleep(0.02)

    def environment(self, env):
        merged = dict(self.env)
        for k, v in (env or {}).items():
            if v is None:
                merged.pop(k, None)
            else:
                merged[k] = v
        return merged

    def run(self, *args, input=None, env=None, timeout=20, cwd=None, stdout=subprocess.PIPE):
        p = subprocess.run(
            PLATFORM.command(args), input=input.encode() if isinstance(input, str) else input,
            stdin=None if input is not None else subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE,
            env=self.environment(env), cwd=cwd or self.cwd, timeout=timeout)
        return Result(p.returncode, (p.stdout or b"").decode(), p.stderr.decode())

    def start(self, *args, env=None):
        return subprocess.Popen(PLATFORM.command(args), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=self.environment(env), cwd=self.cwd)

    def run_pty(self, *args, env=None, answers=(), timeout=20, stderr_to=None, columns=terminal.COLUMNS,
                from_shell=True):
        """Runs on a terminal (see terminal.run), started from a shell as a user does unless from_shell is
        false; returns (exit code, the rendered screen)."""
        command = PLATFORM.shell_command(args) if from_shell else PLATFORM.command(args)
        return terminal.run(command, self.environment(env), self.cwd, answers, timeout, stderr_to, columns)


@pytest.fixture(scope="session", autouse=True)
def platform():
    """The platform the program runs on, set up once per test process (worker)."""
    PLATFORM.start(os.environ.get("PYTEST_XDIST_WORKER", "main"))
    yield PLATFORM
    PLATFORM.stop()


@pytest.fixture(scope="session")
def test_ca(tmp_path_factory):
    """The CA of the run: one for all the tests, made once."""
    return CertificateAuthority(tmp_path_factory.mktemp("tls"))


@pytest.fixture(scope="session")
def trust(platform, test_ca):
    """The environment in which the program trusts the test CA, for the whole run."""
    with platform.trusting(test_ca.cert) as env:
        yield env


@pytest.fixture
def make_service(test_ca):
    """Starts a fake service over HTTPS on each call; all are stopped after the test."""
    made = []

    def make():
        made.append(FakeService(test_ca, PLATFORM.service_host))
        return made[-1]
    yield make
    for s in made:
        s.stop()


@pytest.fixture
def service(make_service):
    return make_service()


@pytest.fixture
def plain_service():
    """A fake service over plain http, for the tests of plain http to this computer."""
    s = FakeService()
    yield s
    s.stop()


@pytest.fixture
def cli(tmp_path, service, trust):
    c = Cli(tmp_path, service, trust)
    yield c
    # Every path out of the program, errors and Ctrl+C included, removes its temporary files.
    assert c.leftovers() == []


def interrupt(proc, after_request, service, timeout=10):
    """Sends Ctrl+C once the service has seen after_request; returns (code, out, err, seconds to exit)."""
    deadline = time.time() + timeout
    while not service.sent(*after_request) and time.time() < deadline:
        time.sleep(0.02)
    assert service.sent(*after_request), "the program never sent the request"
    sent_at = time.time()
    proc.send_signal(signal.SIGINT)
    out, err = proc.communicate(timeout=timeout)
    return proc.returncode, out.decode(), err.decode(), time.time() - sent_at


def git(cwd, *args):
    subprocess.run(["git", *args], cwd=cwd, check=True, capture_output=True)


def make_repo(path: Path, remote=None):
    """A real working copy (nothing is fetched), optionally with an origin remote."""
    path.mkdir(parents=True, exist_ok=True)
    git(path, "init", "-q", "-b", "main")
    if remote:
        git(path, "remote", "add", "origin", remote)
    return path


def link(folder: Path, content):
    """A .brontavel link folder holding content (a slug, or raw text) as project.json."""
    (folder / ".brontavel").mkdir(parents=True, exist_ok=True)
    text = json.dumps({"project": content}) if not content.startswith(("{", "[", "!")) else content.lstrip("!")
    (folder / ".brontavel" / "project.json").write_text(text)
