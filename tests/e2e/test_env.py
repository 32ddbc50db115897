"""env ls, add, rm and pull."""
import os
import subprocess

import pytest

from fake_service import answer, streamed
from platform_support import PLATFORM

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
              ord("\\"): 92, ord('"'): 34}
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


@pytest.mark.skipif(PLATFORM.name == "windows", reason="17 M table rows take minutes and gigabytes under Wine; "
                    "the unit suite decodes such a list there")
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


@pytest.mark.parametrize("piped,value", [
    (b"abc\r\n\r\n", "abc"),
    (b"line1\nline2\n", "line1\nline2"),
    (b"", ""),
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
                                'A_FIRST="say \\"hi\\"\\\\\\t café"\n'
                                'Z_LAST="z"\n')
    assert PLATFORM.owner_only(path)
    assert os.listdir(shop.cwd) == [".env.local"]


def test_pull_preview_into_a_named_file(shop, service):
    service.on("GET", VARS, json_body=MIXED)
    r = shop.run("env", "pull", "dev.env", "--preview", "-p", "shop")
    assert r.out == "✓ Wrote 2 variables to dev.env\n"
    assert (shop.cwd / "dev.env").read_text().splitlines()[1:] == ['A_FIRST="say \\"hi\\"\\\\\\t café"', 'PREVIEW_ONLY="p"']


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


def test_pull_failure_leaves_no_file(shop, service):
    service.on("GET", VARS, answer(500, {"detail": "vault sealed"}))
    r = shop.run("env", "pull", "-p", "shop")
    assert (r.code, r.out, r.err) == (1, "", "Error: vault sealed\n")
    assert os.listdir(shop.cwd) == []


def test_pull_into_a_missing_folder(shop, service):
    service.on("GET", VARS, json_body=[])
    r = shop.run("env", "pull", "no/such/dir/.env", "-p", "shop")
    assert r.code == 1 and r.out == "" and "no/such/dir/.env" in r.err


def test_pulled_values_read_back_to_the_same_text(shop, service):
    values = ['q"uote', "back\\slash", "ctl\x00\x01\x1b\x7f", "tab\tnl\ncr\r", "é日本", "emoji \U0001F600",
              "tag \U000E0001", "nbsp\u00a0zwsp\u200b", "bell\a\b\f\v", ""]
    service.on("GET", VARS, json_body=[{"key": f"K{i:02}", "value": v, "production": True}
                                       for i, v in enumerate(values)])
    assert shop.run("env", "pull", "-p", "shop").code == 0
    lines = (shop.cwd / ".env.local").read_bytes().split(b"\n")
    assert lines[-1] == b"" and len(lines) == len(values) + 2
    for i, line in enumerate(lines[1:-1]):
        key, _, literal = line.partition(b"=")
        assert key == f"K{i:02}".encode()
        assert unquote(literal) == values[i].encode()
