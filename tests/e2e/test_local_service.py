"""The real binary against the local service over HTTPS: the flows a user runs, and the
service's own handling of bad input."""
import io
import json
import os
import signal
import ssl
import subprocess
import sys
import tarfile
import time
import urllib.error
import urllib.request
from pathlib import Path

import pytest

from platform_support import PLATFORM

SERVER = Path(__file__).resolve().parents[2] / "local-service" / "server.py"
EXAMPLE = Path(__file__).resolve().parents[2] / "examples" / "site"


class LocalService:
    def __init__(self, data: Path):
        self.data = data
        # Stopped with Ctrl+C, which a run started in the background inherits as ignored.
        self.proc = subprocess.Popen([sys.executable, str(SERVER), "--data", str(data), "--auto-approve"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                     preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
        self.url = self.proc.stdout.readline().strip()
        assert self.url.startswith("https://localhost:"), "the local service did not start"
        self.ca = data / "tls" / "ca.pem"
        self.tls = ssl.create_default_context(cafile=str(self.ca))

    def request(self, method, path, body=None, token=None, headers=None):
        """(status, parsed JSON or raw bytes) of one request."""
        req = urllib.request.Request(self.url + path, data=body, method=method, headers=headers or {})
        if token:
            req.add_header("Authorization", f"Bearer {token}")
        try:
            with urllib.request.urlopen(req, context=self.tls, timeout=10) as r:
                status, raw = r.status, r.read()
        except urllib.error.HTTPError as e:
            status, raw = e.code, e.read()
        try:
            return status, json.loads(raw)
        except ValueError:
            return status, raw

    def stop(self):
        self.proc.send_signal(signal.SIGINT)
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            # A service that won't stop still fails the test, but isn't left running.
            self.proc.kill()
            self.proc.wait()
            raise


@pytest.fixture
def local(tmp_path, cli):
    service = LocalService(tmp_path / "service")
    with PLATFORM.trusting(service.ca) as trust:
        cli.env.update({"BRONTAVEL_API": service.url, **trust})
        yield service
    service.stop()


def ok(result):
    assert result.code == 0, result
    return result


def copy_site(cli, files=None):
    for f in EXAMPLE.iterdir():
        (cli.cwd / f.name).write_bytes(f.read_bytes())
    for name, text in (files or {}).items():
        (cli.cwd / name).write_text(text)


def sign_in(cli):
    out = ok(cli.run("login", "--no-browser")).out
    assert out.endswith("✓ Signed in as demo\n")


def token_of(cli):
    return cli.saved_token()


def test_sign_in_deploy_list_env_logs_open_logout(cli, local):
    sign_in(cli)
    assert ok(cli.run("whoami")).out == "demo\n"
    assert '"api"' in cli.config_path.read_text()  # later runs find the service without the variable

    copy_site(cli)
    first = ok(cli.run("deploy", "--new", "Demo Site"))
    assert "✓ Created demo-site and linked this folder to it (.brontavel/)" in first.err
    assert first.out.endswith(f"at https://{local.url[8:]}/sites/demo-site\n")
    status, page = local.request("GET", "/sites/demo-site/")
    assert status == 200 and b"<h1>Hello from Brontavel</h1>" in page

    (cli.cwd / "index.html").write_text("<h1>Second version</h1>")
    ok(cli.run("deploy", "-m", "second"))  # the link now names the project
    assert local.request("GET", "/sites/demo-site/")[1] == b"<h1>Second version</h1>"

    projects = ok(cli.run("projects")).out.splitlines()
    assert projects[0].split() == ["NAME", "STATUS", "URL", "UPDATED"] and projects[1].split()[:3] == [
        "demo-site", "●", "Ready"]
    deployments = ok(cli.run("deployments", "demo-site")).out.splitlines()
    assert len(deployments) == 3 and "second" in deployments[1]

    ok(cli.run("env", "add", "API_URL", "https://api.example.com", "--preview=false"))
    ok(cli.run("env", "add", "SECRET", input="piped value\n"))
    listed = ok(cli.run("env", "ls")).out
    assert "API_URL   ••••••••   Production\n" in listed and "SECRET    ••••••••   Production, Preview\n" in listed
    ok(cli.run("env", "pull"))
    assert (cli.cwd / ".env.local").read_text().splitlines()[1:] == ['API_URL="https://api.example.com"',
                                                                    'SECRET="piped value"']
    ok(cli.run("env", "rm", "SECRET"))

    build = ok(cli.run("logs", "--build")).out
    assert "Unpacked 2 files" in build and "Deployed" in build
    assert "demo-site is a static site" in cli.run("logs").err

    assert ok(cli.run("open")).out == f"https://{local.url[8:]}/sites/demo-site\n"
    assert cli.browser_calls() == [f"https://{local.url[8:]}/sites/demo-site"]

    token = token_of(cli)
    assert ok(cli.run("logout")).out == "✓ Signed out\n"
    assert local.request("GET", "/v1/me", token=token)[0] == 401  # revoked
    assert cli.run("whoami").err == "Error: not signed in. Run: brontavel login\n"


def test_server_app_pause_resume_and_follow(cli, local):
    sign_in(cli)
    copy_site(cli, {"package.json": json.dumps({"name": "api-app", "scripts": {"start": "node server.js"}})})
    deployed = ok(cli.run("deploy", "--new", "api-app"))
    assert "Detected: no framework · Server app" in deployed.err

    assert ok(cli.run("pause")).out == "✓ Paused api-app. Resume it with: brontavel resume api-app\n"
    assert local.request("GET", "/sites/api-app/")[0] == 503
    resumed = ok(cli.run("resume"))
    assert resumed.out.endswith(f"✓ Running at https://{local.url[8:]}/sites/api-app\n")

    follow = cli.start("logs", "--follow")
    time.sleep(1)
    local.request("GET", "/sites/api-app/style.css")
    deadline, out = time.time() + 15, b""
    os.set_blocking(follow.stdout.fileno(), False)
    while b"GET /style.css 200" not in out and time.time() < deadline:
        out += follow.stdout.read() or b""
        time.sleep(0.1)
    follow.send_signal(signal.SIGINT)
    rest, err = follow.communicate(timeout=10)
    out += rest or b""
    text = out.decode()
    assert follow.returncode == 130 and err == b""
    assert "req  GET /style.css 200" in text
    assert "sys  Paused" in text and "sys  Resumed" in text
    assert len([l for l in text.splitlines() if "GET /style.css" in l]) == 1


APP = Path(__file__).resolve().parents[2] / "examples" / "app"


def test_the_demo_server_app_for_scripts(cli, local):
    sign_in(cli)
    for f in APP.iterdir():
        (cli.cwd / f.name).write_bytes(f.read_bytes())
    dry = ok(cli.run("deploy", "--dry-run"))
    assert [line.split()[-1] for line in dry.out.splitlines()[:-1]] == ["index.html", "package.json", "server.js"]
    deployed = ok(cli.run("deploy", "--new", "demo-app", "--json"))
    result = json.loads(deployed.out)
    address = f"https://{local.url[8:]}/sites/demo-app"
    assert (result["project"], result["status"], result["target"], result["url"]) == \
        ("demo-app", "ready", "production", address)
    assert "Detected: no framework · Server app" in deployed.err and "Deployed" in deployed.err
    listed = json.loads(ok(cli.run("deployments", "--json")).out)
    assert [(d["id"], d["status"]) for d in listed] == [(result["id"], "ready")]
    assert local.request("GET", "/sites/demo-app/")[0] == 200
    records = [json.loads(line) for line in ok(cli.run("logs", "--json")).out.splitlines()]
    assert {"stream": "request", "text": "GET / 200"}.items() <= records[-1].items()
    assert records[-1]["time"].endswith("Z") and records[-1]["deployment"]


def test_state_survives_a_restart(cli, local, tmp_path):
    sign_in(cli)
    copy_site(cli)
    ok(cli.run("deploy", "--new", "keeper", "--no-wait"))
    local.stop()
    again = LocalService(local.data)
    try:
        cli.env["BRONTAVEL_API"] = again.url
        assert "keeper" in ok(cli.run("projects")).out
    finally:
        again.stop()
        local.proc = again.proc


def archive(members):
    """A tar.gz holding (name, data or None for a symbolic link)."""
    buf = io.BytesIO()
    with tarfile.open(fileobj=buf, mode="w:gz") as tar:
        for name, data in members:
            info = tarfile.TarInfo(name)
            if data is None:
                info.type, info.linkname = tarfile.SYMTYPE, "/etc/passwd"
                tar.addfile(info)
            else:
                info.size = len(data)
                tar.addfile(info, io.BytesIO(data))
    return buf.getvalue()


def test_bad_input_gets_a_4xx_with_a_detail(cli, local):
    sign_in(cli)
    token = token_of(cli)
    assert local.request("GET", "/v1/projects")[0] == 401
    status, body = local.request("POST", "/v1/projects/direct", b"{not json", token, {"Content-Type": "application/json"})
    assert status == 400 and body["detail"] == "the request body is not valid JSON"
    assert local.request("POST", "/v1/projects/direct", b"[1]", token)[0] == 400
    assert local.request("POST", "/v1/projects/direct", b"{}", token)[0] == 422
    status, body = local.request("GET", "/v1/deployments/nope", token=token)
    assert status == 404 and "nope" in body["detail"]
    assert local.request("GET", "/v1/projects/ghost", token=token)[0] == 404
    assert local.request("POST", "/v1/projects/direct", b"x" * (2 << 20), token)[0] == 413
    assert local.request("GET", "/v1/projects/x/runtime-logs?since=yesterday", token=token)[0] == 404

    status, project = local.request("POST", "/v1/projects/direct", json.dumps({"name": "bad"}).encode(), token)
    assert status == 200
    for members, why in [([("source/../../escape.txt", b"x")], "outside source/"),
                         ([("source/link", None)], "not a regular file"),
                         ([("elsewhere.txt", b"x")], "outside source/")]:
        _, up = local.request("POST", "/v1/projects/bad/uploads", b"{}", token)
        status, body = local.request("PUT", up["url"][len(local.url):], archive(members))
        assert status == 400 and why in body["detail"]
    _, up = local.request("POST", "/v1/projects/bad/uploads", b"{}", token)
    status, body = local.request("PUT", up["url"][len(local.url):], b"not gzip at all")
    assert status == 400 and "can't be read" in body["detail"]
    assert local.request("POST", f"/v1/uploads/{up['id']}/deploy", None, token)[0] == 409
    assert not list(local.data.parent.glob("**/escape.txt"))  # nothing was unpacked outside a site
    assert local.proc.poll() is None  # still serving
