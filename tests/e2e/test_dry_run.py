"""deploy --dry-run: what a deploy would upload, compared with what a real deploy of the same tree uploads."""
import json
import os
import re

import pytest

from conftest import git, link, make_repo
from deploy_helpers import Upload
from platform_support import PLATFORM
from test_deploy import site

TOO_LARGE = ("Error: these files come to over 100 MB compressed. Leave out large build output or data "
             "(add it to .gitignore)\n")


def working_copy(folder):
    """A working copy with a folder of each kind of left-out entry but links (see the walk test)."""
    make_repo(folder)
    git(folder, "config", "user.email", "t@example.com")
    git(folder, "config", "user.name", "T")
    site(folder, {
        "index.html": "i" * 3000, "src/app.js": "a" * 2000, "README.md": "r" * 500, "big.bin": os.urandom(50000),
        "run.sh": "#!/bin/sh\n", ".gitignore": "dist/\n*.tmp\nnode_modules/\n",
        "dist/a.js": "d", "dist/b.js": "d", "scratch.tmp": "t",  # ignored by git
        "node_modules/x/index.js": "n", "web/.next/cache.bin": "c", ".env": "SECRET=1", "logs/debug.log": "l",
        "vendor/lib/lib.js": "v", "tools/other/tool.js": "o",
    })
    os.chmod(folder / "run.sh", 0o755)
    make_repo(folder / "vendor" / "lib")  # added below as a submodule-like entry
    git(folder / "vendor" / "lib", "add", "-A")
    git(folder / "vendor" / "lib", "-c", "user.email=t@example.com", "-c", "user.name=T", "commit", "-q", "-m", "v")
    make_repo(folder / "tools" / "other")  # a repository inside the working copy, never added
    git(folder, "add", "index.html", "src", ".gitignore", "vendor/lib")
    git(folder, "commit", "-q", "-m", "First")
    link(folder, "shop")  # untracked: the link folder is left out by the fixed rules
    return folder


def size_text(n):
    """What the program shows for a size (its mb)."""
    return f"{n / 1048576:.1f} MB" if n >= 1048576 else f"{max(n // 1024, 1)} KB"


def test_dry_run_lists_what_a_deploy_uploads(cli, service):
    tree = working_copy(cli.cwd)
    r = cli.run("deploy", "--dry-run")  # not signed in: nothing is asked of the service
    assert r.code == 0, r
    assert service.sent() == []
    *file_lines, summary = r.out.splitlines()
    listed = [line[11:] for line in file_lines]
    assert listed == [".gitignore", "README.md", "big.bin", "index.html", "run.sh", "src/app.js"]
    for line, path in zip(file_lines, listed):
        assert line == f"{size_text((tree / path).stat().st_size):>9}  {path}"
    assert re.fullmatch(r"6 files, 54 KB, \d+ KB compressed \(the limit is 100 MB\)", summary), summary
    assert r.err == (
        "Left out by the fixed rules:\n"
        "  .brontavel/\n"
        "  .env\n"
        "  logs/debug.log\n"
        "  node_modules/\n"
        "  web/.next/\n"
        "Left out as git ignores them: 3 files\n"
        "Left out as nested repositories or submodules:\n"
        "  tools/other/\n"
        "  vendor/lib/\n"
        "Largest files:\n"
        "    48 KB  big.bin\n"
        "     2 KB  index.html\n"
        "     1 KB  src/app.js\n"
        "     1 KB  README.md\n"
        "     1 KB  .gitignore\n")

    cli.sign_in()
    up = Upload(service)
    assert cli.run("deploy", "--no-wait").code == 0
    assert [name.removeprefix("source/") for name in up.tar().getnames()] == listed


def test_dry_run_json_is_the_archive_a_deploy_uploads(cli, service):
    working_copy(cli.cwd)
    r = cli.run("deploy", "--dry-run", "--json")
    assert (r.code, r.err) == (0, "")
    assert service.sent() == []
    doc = json.loads(r.out)
    # Written as packing goes, the files first, in the layout of the other JSON documents.
    assert r.out == json.dumps(doc, indent=2, ensure_ascii=False) + "\n"
    assert list(doc) == ["files", "compressedSize", "fileCount", "leftOut", "limit", "overLimit", "totalSize"]
    assert doc["overLimit"] is False
    assert doc["leftOut"] == {
        "fixedRules": [".brontavel/", ".env", "logs/debug.log", "node_modules/", "web/.next/"],
        "ignoredByGit": 3,
        "linksAndSpecialFiles": [],
        "nestedRepositories": ["tools/other/", "vendor/lib/"],
    }
    assert doc["fileCount"] == len(doc["files"]) == 6
    assert doc["totalSize"] == sum(f["size"] for f in doc["files"])
    assert doc["limit"] == 100 * 1048576

    cli.sign_in()
    up = Upload(service)
    assert cli.run("deploy", "--no-wait").code == 0
    members = up.tar().getmembers()
    assert doc["files"] == [{"path": m.name.removeprefix("source/"), "size": m.size, "mode": f"{m.mode:04o}"}
                            for m in members]
    assert {f["path"]: f["mode"] for f in doc["files"]}["run.sh"] == f"{PLATFORM.archived_mode(0o755):04o}"
    # Same files, same times: the very archive that was uploaded.
    assert doc["compressedSize"] == len(up.archives[0])


@PLATFORM.no_special_files
def test_dry_run_outside_git_shows_links_and_special_files(cli, service):
    site(cli.cwd, {"real.txt": "r", "sub/inner.txt": "i", "node_modules/x.js": "n", ".env": "S", "a.log": "l"})
    os.symlink("real.txt", cli.cwd / "alias.txt")
    os.symlink("sub", cli.cwd / "alias-dir")
    os.mkfifo(cli.cwd / "pipe")
    r = cli.run("deploy", "--dry-run")
    assert r.code == 0, r
    assert r.out.splitlines()[:-1] == ["     1 KB  real.txt", "     1 KB  sub/inner.txt"]
    assert r.err == (
        "Left out by the fixed rules:\n"
        "  .env\n"
        "  a.log\n"
        "  node_modules/\n"
        "Left out as links or special files:\n"
        "  alias-dir\n"
        "  alias.txt\n"
        "  pipe\n"
        "Largest files:\n"
        "     1 KB  real.txt\n"
        "     1 KB  sub/inner.txt\n")
    cli.sign_in()
    up = Upload(service)
    assert cli.run("deploy", "shop", "--no-wait").code == 0
    assert up.tar().getnames() == ["source/real.txt", "source/sub/inner.txt"]


def test_dry_run_of_another_folder_writes_nothing_there(cli, service):
    link(cli.cwd, "shop")
    site(cli.cwd, {"here.txt": "not this one"})
    other = site(cli.root / "other", {"only.txt": "x"})
    r = cli.run("deploy", "--dry-run", "--dir", str(other))
    assert r.code == 0, r
    assert r.out.startswith("     1 KB  only.txt\n1 file, 1 KB, ")
    assert r.err == "Largest files:\n     1 KB  only.txt\n"
    assert sorted(p.name for p in other.iterdir()) == ["only.txt"]
    assert service.sent() == []


def test_dry_run_over_the_limit_fails_as_a_deploy_does(cli, service):
    with open(cli.cwd / "data.bin", "wb") as f:
        for _ in range(101):
            f.write(os.urandom(1048576))
    site(cli.cwd, {"z.txt": "after"})
    r = cli.run("deploy", "--dry-run", timeout=120)
    assert r.code == 1
    assert r.out == " 101.0 MB  data.bin\n     1 KB  z.txt\n"  # the files, but no summary
    assert r.err == "Largest files:\n 101.0 MB  data.bin\n     1 KB  z.txt\n" + TOO_LARGE
    r = cli.run("deploy", "--dry-run", "--json", timeout=120)
    assert (r.code, r.err) == (1, TOO_LARGE)
    doc = json.loads(r.out)
    assert doc["files"] == [{"mode": "0644", "path": "data.bin", "size": 101 * 1048576},
                            {"mode": "0644", "path": "z.txt", "size": 5}]
    assert (doc["fileCount"], doc["totalSize"]) == (2, 101 * 1048576 + 5)
    assert (doc["compressedSize"], doc["overLimit"]) == (None, True)
    assert service.sent() == []


@PLATFORM.no_special_files
def test_dry_run_json_names_and_a_folder_with_nothing_to_carry(cli, service):
    os.symlink("nowhere", cli.cwd / "only-a-link")
    r = cli.run("deploy", "--dry-run", "--json")
    assert (r.code, r.err) == (0, "")
    doc = json.loads(r.out)
    assert r.out == json.dumps(doc, indent=2, ensure_ascii=False) + "\n"
    assert (doc["files"], doc["fileCount"], doc["leftOut"]["linksAndSpecialFiles"]) == ([], 0, ["only-a-link"])

    site(cli.cwd, {'say "hi"\\.txt': "q", "caf\u00e9.txt": "c"})
    r = cli.run("deploy", "--dry-run", "--json")
    assert r.code == 0, r
    assert r.out == json.dumps(json.loads(r.out), indent=2, ensure_ascii=False) + "\n"
    assert [f["path"] for f in json.loads(r.out)["files"]] == ["caf\u00e9.txt", 'say "hi"\\.txt']


def test_json_without_dry_run_is_a_deploy(cli, service):
    site(cli.cwd)
    plain, scripted = cli.run("deploy"), cli.run("deploy", "--json")
    assert (scripted.code, scripted.out) == (1, "")
    assert scripted.err == plain.err and plain.err.startswith("Error: name a project")
    assert service.sent() == []


def test_dry_run_of_an_empty_folder(cli, service):
    r = cli.run("deploy", "--dry-run")
    assert (r.code, r.out, r.err) == (1, "", "Error: there are no files to deploy here\n")


NAMED = {"ok.txt": "o", "two\nlines.txt": "t", "x\x1b[2J\x1b]0;pwned\x07.txt": "x", "left\x1b[31m.log": "l"}


@pytest.mark.skipif(PLATFORM.name == "windows", reason="Windows file names can't hold control characters")
def test_dry_run_names_from_the_disk_cannot_drive_the_terminal(cli, service):
    site(cli.cwd, NAMED)
    code, screen = cli.run_pty("deploy", "--dry-run")
    assert code == 0, screen.text
    assert "pwned" not in screen.title
    assert screen.rows[:9] == [
        "     1 KB  ok.txt",
        '     1 KB  "two\\nlines.txt"',
        '     1 KB  "x\\x1b[2J\\x1b]0;pwned\\a.txt"',
        "Left out by the fixed rules:",
        '  "left\\x1b[31m.log"',
        "Largest files:",
        "     1 KB  ok.txt",
        '     1 KB  "two\\nlines.txt"',
        '     1 KB  "x\\x1b[2J\\x1b]0;pwned\\a.txt"',
    ]
    # To a pipe the bytes stay, but a line break would split a line in two.
    r = cli.run("deploy", "--dry-run")
    assert r.out.splitlines()[:3] == ["     1 KB  ok.txt", '     1 KB  "two\\nlines.txt"',
                                      "     1 KB  x\x1b[2J\x1b]0;pwned\x07.txt"]
    assert r.err.splitlines()[:2] == ["Left out by the fixed rules:", "  left\x1b[31m.log"]
