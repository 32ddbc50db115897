"""The Windows program under Wine packs a folder into the same archive as the Linux program."""
import os
import subprocess

import pytest

from conftest import git, link, make_repo
from deploy_helpers import Upload
from platform_support import PLATFORM, Linux
from test_deploy import site

LINUX = os.environ.get("BRONTAVEL_LINUX_BIN")

pytestmark = pytest.mark.skipif(PLATFORM.name != "windows" or not LINUX,
                                reason="compares the Windows program under Wine with the Linux program named by "
                                       "BRONTAVEL_LINUX_BIN")

FILES = {
    "index.html": "<h1>hi</h1>",
    "café/menü.html": "umlaut",
    "日本/ファイル.txt": "kana",
    "sub/.gitignore": "*.tmp\nbuild/\n",
    "sub/keep.txt": "kept",
    "sub/drop.tmp": "ignored by the nested file",
    "sub/build/out.js": "ignored folder",
    "sub/deeper/also.tmp": "ignored below it too",
    "sub/deeper/fine.js": "kept",
}


def linux_deploy(cli, service, test_ca):
    with Linux(LINUX).trusting(test_ca.cert) as trust:
        env = {**Linux(LINUX).prepare(cli), **trust, "BRONTAVEL_API": service.url, "NO_COLOR": "1",
               "LANG": "C.UTF-8"}
    done = subprocess.run([LINUX, "deploy", "--no-wait"], cwd=cli.cwd, env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    return done.stderr


def entries(tar):
    return [(m.name, m.mode, m.size, m.mtime, tar.extractfile(m).read()) for m in tar.getmembers()]


@pytest.mark.parametrize("with_link", [False, pytest.param(True, marks=PLATFORM.no_special_files)])
def test_same_archive_entries_as_on_linux(cli, service, test_ca, with_link):
    cli.sign_in()
    make_repo(cli.cwd)
    site(cli.cwd, FILES)
    git(cli.cwd, "add", "café", "index.html")  # some tracked, the rest untracked: git lists both
    if with_link:
        os.symlink("index.html", cli.cwd / "alias.html")
    link(cli.cwd, "shop")
    up = Upload(service)
    windows = cli.run("deploy", "--no-wait")
    assert windows.code == 0, windows
    linux_notes = linux_deploy(cli, service, test_ca)
    assert windows.err == linux_notes
    names = [m[0] for m in entries(up.tar(0))]
    assert names == ["source/café/menü.html", "source/index.html", "source/sub/.gitignore", "source/sub/deeper/fine.js",
                     "source/sub/keep.txt", "source/日本/ファイル.txt"]
    assert entries(up.tar(0)) == entries(up.tar(1))
    assert up.announced()[0]["files"] == up.announced()[1]["files"]
