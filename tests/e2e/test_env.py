"""env ls, add, rm and pull."""
import json
import os
import shutil
import stat
import subprocess
import threading
from pathlib import Path
from urllib.parse import quote

import pytest

from fake_service import answer, streamed
from platform_support import PLATFORM, ROOT

VARS = "/v1/projects/shop/env"


@pytest.fixture
def shop(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/projects/shop", json_body={"slug": "shop"})
    service.on("POST", VARS, answer(200, {"ok": True}))
    return cli


def unquote(literal: bytes) -> bytes:
    """Reads a double-quoted literal back to the bytes it stands for."""
    assert literal[:1] == b'"' and literal[-1:] == b'"', literal
    out, i, body = bytearray(), 0, literal[1:-1]
    simple = {ord("a"): 7, ord("b"): 8, ord("f"): 12, ord("n"): 10, ord("r"): 13, ord("t"): 9, ord("v"): 11,
              ord("\\"): 92, ord('"'): 34, ord("$"): 36, ord("`"): 96}
    while i < len(body):
        c = body[i]
        if c != 92:
            assert c != 34, "unescaped quote"
            out.append(c)
            i += 1
            continue
        e = body[i + 1]
        if e in simple:
            out.append(simple[e])
            i += 2
        elif e == ord("x"):
            out.append(int(body[i + 2:i + 4], 16))
            i += 4
        else:
            n = 4 if e == ord("u") else 8
            out += chr(int(body[i + 2:i + 2 + n], 16)).encode()
            i += 2 + n
    return bytes(out)


def test_ls_masks_values(shop, service):
    service.on("GET", VARS, json_body=[
        {"key": "A", "value": "x", "production": True, "preview": True},
        {"key": "LONGER_NAME", "value": "y" * 1000, "production": True, "preview": False},
        {"key": "C", "value": "", "production": False, "preview": False},
    ])
    r = shop.run("env", "ls", "shop")
    assert r.out == ("NAME          VALUE      USED BY\n"
                     "A             ••••••••   Production, Preview\n"
                     "LONGER_NAME   ••••••••   Production\n"
                     "C             ••••••••   Preview\n")


def test_ls_reveal_shows_one_line_values(shop, service):
    service.on("GET", VARS, json_body=[{"key": "A", "value": "one\ntwo", "preview": True},
                                       {"key": "B", "value": "z" * 61, "production": True}])
    r = shop.run("env", "list", "-p", "shop", "--reveal")
    assert r.out.splitlines()[1:] == ["A".ljust(7) + "one two".ljust(63) + "Preview",
                                      "B".ljust(7) + "z" * 59 + "…   Production"]


def test_ls_with_no_variables(shop, service):
    service.on("GET", VARS, json_body=[])
    assert shop.run("env", "ls", "shop").out == "No variables. Add one: brontavel env add NAME\n"


def available_memory():
    with open("/proc/meminfo") as f:
        fields = dict(line.split(":", 1) for line in f)
    return int(fields["MemAvailable"].split()[0]) * 1024


@pytest.mark.skipif(PLATFORM.name == "windows", reason="17 M table rows take minutes and gigabytes under Wine; "
                    "the unit suite decodes such a list there")
@pytest.mark.skipif(available_memory() < 8 << 30, reason="17 M table rows need about 5 GB; the unit suite "
                    "decodes such a list")
def test_ls_of_more_variables_than_the_parser_counts(shop, service, tmp_path):
    items = 17_000_000  # simdjson counts an array's items only up to 16,777,215
    service.on("GET", VARS, streamed(b"[{}", b",{}", items - 1, b"]"))
    out = tmp_path / "out.txt"
    with open(out, "wb") as f:
        p = subprocess.run(PLATFORM.command(("env", "ls", "shop")), stdin=subprocess.DEVNULL, stdout=f,
                           stderr=subprocess.PIPE, env=shop.environment(None), cwd=shop.cwd, timeout=600)
    assert (p.returncode, p.stderr) == (0, b"")
    with open(out, "rb") as f:
        assert sum(chunk.count(b"\n") for chunk in iter(lambda: f.read(1 << 20), b"")) == items + 1


def test_add_from_the_argument(shop, service):
    r = shop.run("env", "add", "API_URL", "", "-p", "shop", "--preview=false")
    assert r.out == "✓ Saved API_URL for shop (Production). Redeploy to use it: brontavel deploy\n"
    assert service.sent("POST", VARS)[0].json() == {
        "vars": [{"key": "API_URL", "value": "", "production": True, "preview": False}]}


def test_add_follows_a_redirect_only_on_the_same_address(shop, service, make_service):
    other = make_service()
    other.on("POST", VARS, answer(200, {"ok": True}))
    service.on("POST", VARS, answer(307, headers={"Location": other.url + VARS}))
    r = shop.run("env", "add", "SECRET", "s3cret", "-p", "shop")
    assert (r.code, r.out, r.err) == (1, "", f"Error: couldn't reach {service.url}: refused to follow a redirect "
                                             f"to another address, {other.url}\n")
    assert other.sent() == []  # the value never left for the other address

    service.on("POST", VARS, answer(308, headers={"Location": "/v2/env"}))
    service.on("POST", "/v2/env", answer(200, {"ok": True}))
    r = shop.run("env", "add", "SECRET", "s3cret", "-p", "shop")
    assert r.code == 0, r
    assert service.sent("POST", "/v2/env")[0].body == service.sent("POST", VARS)[-1].body


@pytest.mark.parametrize("piped,value", [
    (b"abc\r\n\r\n", "abc"),
    (b"line1\nline2\n", "line1\nline2"),
    (b"\n", ""),
    (b"\xef\xbb\xbfs3cret\r\n", "s3cret"),
    ("caf\u00e9 \U0001F600\r\n".encode("utf-16"), "caf\u00e9 \U0001F600"),
    (b"\xfe\xff" + "k\u010a\n".encode("utf-16-be"), "k\u010a"),
    (b"x" * 16380 + b"\r\nyy" + b"\n" * 10, "x" * 16380 + "\r\nyy"),
    (b"x" * 16380 + b"\r\n\r\n\n" + b"y" * 100, "x" * 16380),
    (b"z" * 20000, "z" * 16385),
    (b"z" * 16384 + b"\n" + b"tail", "z" * 16384),
])
def test_add_from_piped_input(shop, service, piped, value):
    r = shop.run("env", "add", "SECRET", "-p", "shop", input=piped)
    assert r.code == 0 and r.err == ""
    assert r.out == "✓ Saved SECRET for shop (Production, Preview). Redeploy to use it: brontavel deploy\n"
    assert service.sent("POST", VARS)[0].json()["vars"][0]["value"] == value
    assert value[:20] not in r.out + r.err or value == ""


UNDECODABLE = "standard input is UTF-16 text that doesn't decode; save it as UTF-8"


@pytest.mark.parametrize("piped,error", [
    (b"", "no value on standard input"),  # cron, ssh -n, docker run without -i
    (b"\xff\xfes\x00e\x00c", UNDECODABLE),  # half a character at the end
    (b"\xff\xfes\x00\x00\xd8", UNDECODABLE),  # half a surrogate pair
])
def test_add_sends_nothing_without_a_value(shop, service, piped, error):
    r = shop.run("env", "add", "SECRET", "-p", "shop", input=piped)
    assert (r.code, r.out, r.err) == (1, "", f"Error: {error}\n")
    assert service.sent("POST") == []


def test_add_prompts_on_a_terminal(shop, service, tmp_path):
    errors = tmp_path / "stderr"
    code, screen = shop.run_pty("env", "add", "TOKEN", "-p", "shop", answers=[("Value for TOKEN", "s3cr3t-value\r")],
                                stderr_to=errors)
    assert code == 0
    assert errors.read_text() == "Value for TOKEN (then Enter): "
    assert "Value for" not in screen.text and "✓ Saved TOKEN for shop" in screen.text
    assert service.sent("POST", VARS)[0].json()["vars"][0]["value"] == "s3cr3t-value"


def test_add_with_no_target_sends_nothing(shop, service):
    r = shop.run("env", "add", "A", "1", "-p", "shop", "--production=false", "--preview=false")
    assert (r.code, r.err) == (1, "Error: pick production, preview or both\n")
    assert service.sent("POST") == []


def test_rm_escapes_the_name(shop, service):
    service.on("DELETE", "/v1/projects/shop/env/A%2FB%20C", answer(204))
    r = shop.run("env", "remove", "A/B C", "-p", "shop")
    assert r.out == "✓ Deleted A/B C from shop. It stays in running deployments until you redeploy.\n"


@pytest.mark.parametrize("args,line", [
    (("env", "add", "A", "1", "-p", "shop"),
     "✓ Saved A for {} (Production, Preview). Redeploy to use it: brontavel deploy"),
    (("env", "rm", "A", "-p", "shop"), "✓ Deleted A from {}. It stays in running deployments until you redeploy."),
])
def test_the_service_slug_cannot_drive_the_terminal(cli, service, args, line):
    slug = "sh\x1b]2;pwned\x07op\x1b[2J"  # would set the window title and clear the screen
    cli.sign_in()
    service.on("GET", "/v1/projects/shop", json_body={"slug": slug})
    service.on_prefix("POST", "/v1/projects/", answer(200, {"ok": True}))
    service.on_prefix("DELETE", "/v1/projects/", answer(204))
    code, screen = cli.run_pty(*args)
    assert code == 0 and "pwned" not in screen.title
    assert screen.rows == [line.format("shop")]
    assert cli.run(*args).out == line.format(slug) + "\n"  # to a pipe: byte for byte


MIXED = [
    {"key": "Z_LAST", "value": "z", "production": True, "preview": False},
    {"key": "A_FIRST", "value": 'say "hi"\\\t café', "production": True, "preview": True},
    {"key": "PREVIEW_ONLY", "value": "p", "production": False, "preview": True},
]


def test_pull_writes_production_variables_sorted(shop, service):
    service.on("GET", VARS, json_body=MIXED)
    r = shop.run("env", "pull", "-p", "shop")
    assert r.out == "✓ Wrote 2 variables to .env.local\n"
    path = shop.cwd / ".env.local"
    assert path.read_text() == ("# production variables of shop, from Brontavel. Don't commit this file.\n"
                                "A_FIRST='say \"hi\"\\\t café'\n"
                                'Z_LAST="z"\n')
    assert PLATFORM.owner_only(path)
    assert os.listdir(shop.cwd) == [".env.local"]


@pytest.mark.parametrize("slug,shown", [
    ("shop\ntouch PWNED", "shoptouch PWNED"),
    ("shop\r\nA=1", "shopA=1"),
    ("shop\u2028B=2\u0085", "shopB=2"),
    ("caf\u00e9\tshop", "caf\u00e9shop"),
])
def test_pull_keeps_the_project_name_on_the_comment_line(cli, service, slug, shown):
    cli.sign_in()
    service.on("GET", "/v1/projects/shop", json_body={"slug": slug})
    service.on("GET", "/v1/projects/%s/env" % quote(slug, safe="$&+:=@"), json_body=[{"key": "K", "value": "v",
                                                                                "production": True}])
    r = cli.run("env", "pull", "-p", "shop")
    assert (r.code, r.err) == (0, "")
    assert (cli.cwd / ".env.local").read_bytes().decode() == (
        "# production variables of %s, from Brontavel. Don't commit this file.\nK=\"v\"\n" % shown)


def test_pull_preview_into_a_named_file(shop, service):
    service.on("GET", VARS, json_body=MIXED)
    r = shop.run("env", "pull", "dev.env", "--preview", "-p", "shop")
    assert r.out == "✓ Wrote 2 variables to dev.env\n"
    assert (shop.cwd / "dev.env").read_text().splitlines()[1:] == ["A_FIRST='say \"hi\"\\\t café'", 'PREVIEW_ONLY="p"']


@pytest.mark.parametrize("selected,word", [([MIXED[0]], "1 variable"), ([MIXED[2]], "0 variables")])
def test_pull_counts(shop, service, selected, word):
    service.on("GET", VARS, json_body=selected)
    assert shop.run("env", "pull", "-p", "shop").out == f"✓ Wrote {word} to .env.local\n"


def test_pull_refuses_to_overwrite_before_asking(shop, service):
    (shop.cwd / ".env.local").write_text("mine\n")
    r = shop.run("env", "pull", "-p", "shop")
    assert (r.code, r.err) == (1, "Error: .env.local already exists. Use --force to overwrite it\n")
    assert service.sent("GET", VARS) == []
    assert (shop.cwd / ".env.local").read_text() == "mine\n"
    service.on("GET", VARS, json_body=[])
    assert shop.run("env", "pull", "-p", "shop", "--force").code == 0
    assert (shop.cwd / ".env.local").read_text().startswith("# production")


@PLATFORM.no_special_files
@pytest.mark.parametrize("mode,kept", [(0o400, 0o400), (0o600, 0o600), (0o644, 0o600)])
def test_pull_force_writes_through_a_link(shop, service, mode, kept):
    shared = shop.root / "secrets"
    shared.mkdir()
    (shared / "shop.env").write_text("old\n")
    os.chmod(shared / "shop.env", mode)
    (shop.cwd / ".env.local").symlink_to(shared / "shop.env")
    service.on("GET", VARS, json_body=[{"key": "A", "value": "1", "production": True}])
    assert shop.run("env", "pull", "-p", "shop", "--force").code == 0
    assert (shop.cwd / ".env.local").is_symlink()
    assert (shared / "shop.env").read_text().splitlines()[1:] == ['A="1"']
    assert stat.S_IMODE((shared / "shop.env").stat().st_mode) == kept
    assert os.listdir(shared) == ["shop.env"]


@PLATFORM.no_special_files
def test_pull_force_writes_to_a_device_or_a_pipe(shop, service, tmp_path):
    service.on("GET", VARS, json_body=[{"key": "A", "value": "1", "production": True}])
    text = "# production variables of shop, from Brontavel. Don't commit this file.\nA=\"1\"\n"
    r = shop.run("env", "pull", "--force", "/dev/stdout", "-p", "shop")
    assert (r.code, r.out, r.err) == (0, text + "✓ Wrote 1 variable to /dev/stdout\n", "")
    # A shell's >(cmd) is a pipe the command reads.
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    read = []
    reader = threading.Thread(target=lambda: read.append(fifo.read_text()))
    reader.start()
    r = shop.run("env", "pull", "--force", str(fifo), "-p", "shop")
    reader.join(timeout=20)
    assert (r.code, r.err, read) == (0, "", [text])
    assert stat.S_ISFIFO(os.stat(fifo).st_mode) and os.listdir(tmp_path).count("fifo") == 1


def test_pull_failure_leaves_no_file(shop, service):
    service.on("GET", VARS, answer(500, {"detail": "vault sealed"}))
    r = shop.run("env", "pull", "-p", "shop")
    assert (r.code, r.out, r.err) == (1, "", "Error: vault sealed\n")
    assert os.listdir(shop.cwd) == []


def test_pull_into_a_missing_folder(shop, service):
    service.on("GET", VARS, json_body=[])
    r = shop.run("env", "pull", "no/such/dir/.env", "-p", "shop")
    assert r.code == 1 and r.out == "" and "no/such/dir/.env" in r.err


@pytest.fixture(scope="session")
def node_readers():
    """A folder with Node's dotenv and dotenv-expand, installed from npm once (tests only)."""
    wanted = Path(__file__).parent / "dotenv_readers"
    folder = Path(os.environ.get("BRONTAVEL_NODE_READERS") or ROOT / "build" / "dotenv-readers")
    installed = folder / "package.json"
    if not installed.exists() or installed.read_text() != (wanted / "package.json").read_text():
        folder.mkdir(parents=True, exist_ok=True)
        shutil.copy(wanted / "package.json", installed)
        subprocess.run(["npm", "install", "--no-audit", "--no-fund", "--no-package-lock", "--silent"], cwd=folder,
                       check=True, timeout=600)
    shutil.copy(wanted / "read.js", folder / "read.js")
    return folder


def read_back(path: Path, keys, node_readers):
    """What each reader people load .env files with makes of path: {reader: {key: value}}."""
    from dotenv import dotenv_values  # Debian's python3-dotenv
    found = {"python-dotenv": dict(dotenv_values(path))}
    node = subprocess.run(["node", node_readers / "read.js", path], capture_output=True, check=True, timeout=30)
    found.update(json.loads(node.stdout))
    # Sourced by bash with an empty environment, in a folder where a command that ran would leave a file.
    script = 'source "$1"; shift; for k; do printf "%s\\0" "${!k-<unset>}"; done'
    shell = subprocess.run(["env", "-i", "bash", "-c", script, "bash", path, *keys], capture_output=True,
                           cwd=path.parent, timeout=30)
    found["bash"] = dict(zip(keys, (v.decode("utf-8", "replace") for v in shell.stdout.split(b"\0")[:-1])))
    return found


# Values that some quoting carries through every reader, and those no quoting does.
# A line break is written as \n, which bash reads as it is: every variable stays on one line.
EXACT = ['plain', 'q"uote', "back\\slash", "tab\tin", "é日本", "emoji \U0001F600", "tag \U000E0001",
         "nbsp\u00a0zwsp\u200b", "bell\a\b\f\v", "ctl\x01\x1b\x7f", "", " spaced ", "# not a comment", "it's",
         "$(touch ran-dollar)", "`touch ran-backtick`", "$1 and $", "\u2028sep\x85"]
INEXACT = ["ends\\", "cr\r", "crlf\r\n", "nul\x00", "two\\\\slashes", "it's \"both\"", "$HOME", "${HOME}", "\\$x",
           "${X@P}", "$(touch ran-inexact) $USER", "`touch ran-too` ${A:-b}", "tab\tnl\nin", "don't\nstop",
           "line\n", "$(touch ran-nl)\n"]


def test_pulled_values_read_back_to_the_same_text(shop, service, node_readers):
    # Mixed, so that a value no reader gets right shows whether it spoils the lines after it.
    values = [v for pair in zip(EXACT, INEXACT) for v in pair] + EXACT[len(INEXACT):]
    keys = [f"K{i:02}" for i in range(len(values))]
    inexact = [k for k, v in zip(keys, values) if v in INEXACT]
    service.on("GET", VARS, json_body=[{"key": k, "value": v, "production": True} for k, v in zip(keys, values)])
    r = shop.run("env", "pull", "-p", "shop")
    assert r.code == 0 and r.out == f"✓ Wrote {len(values)} variables to .env.local\n"
    assert r.err == "".join(f"The value of {k} may not read back exactly in every .env reader\n" for k in inexact)
    path = shop.cwd / ".env.local"
    assert len(path.read_bytes().split(b"\n")) == len(values) + 2  # the header, a line each, the final line end
    found = read_back(path, keys, node_readers)
    for key, value in zip(keys, values):
        if key not in inexact:
            assert {reader: found[reader].get(key) for reader in found} == dict.fromkeys(found, value), key
    # Sourcing ran nothing, whatever the quoting.
    assert sorted(os.listdir(shop.cwd)) == [".env.local"]
    # Values with no exact quoting are still in the file exactly, as quoted literals.
    for line in path.read_bytes().split(b"\n"):
        key, _, literal = line.partition(b"=")
        if key.decode() in inexact:
            literal = literal.removesuffix(b' # "')
            assert unquote(literal) == values[keys.index(key.decode())].encode(), key


def test_pull_keeps_the_form_of_values_that_read_back(shop, service):
    values = ["postgres://u:p@db:5432/app", "it's fine", "", "é"]
    service.on("GET", VARS, json_body=[{"key": f"K{i}", "value": v, "production": True} for i, v in enumerate(values)])
    assert shop.run("env", "pull", "-p", "shop").err == ""
    assert (shop.cwd / ".env.local").read_text().splitlines()[1:] == [f'K{i}="{v}"' for i, v in enumerate(values)]


def test_pull_skips_only_keys_that_do_not_fit_a_line(shop, service):
    kept = ["1ST", "GOOD", "com.example.x", "my-key"]
    skipped = ["", "#A", "$A", "A B", "A=B", "A`", "EVIL\nINJECTED", "it's", 'q"', "tab\tkey", "esc\x1b[2J"]
    service.on("GET", VARS, json_body=[{"key": k, "value": "v", "production": True} for k in skipped + kept])
    r = shop.run("env", "pull", "-p", "shop")
    assert (r.code, r.out) == (0, "✓ Wrote 4 variables to .env.local\n")
    shown = ['""', '"#A"', '"$A"', '"A B"', '"A=B"', '"A`"', '"EVIL\\nINJECTED"', '"esc\\x1b[2J"', '"it\'s"', '"q\\""',
             '"tab\\tkey"']  # in the order of the keys
    assert r.err == "".join(f"Skipped {name}: not a name a .env file can hold\n" for name in shown)
    path = shop.cwd / ".env.local"
    assert path.read_text().splitlines()[1:] == [f'{k}="v"' for k in kept]
    from dotenv import dotenv_values  # Debian's python3-dotenv
    assert dotenv_values(path) == dict.fromkeys(kept, "v")
