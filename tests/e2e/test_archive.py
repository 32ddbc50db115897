"""What the upload archive holds, read back with Python's tarfile and GNU tar."""
import gzip
import os
import shutil
import signal
import subprocess
import tarfile
import time

import pytest

from conftest import git, link, make_repo
from deploy_helpers import Upload
from platform_support import PLATFORM
from test_deploy import site


@pytest.fixture
def shop(cli, service):
    cli.sign_in()
    link(cli.cwd, "shop")
    return cli


def deploy(cli, service, *args):
    up = Upload(service)
    r = cli.run("deploy", "--no-wait", *args)
    assert r.code == 0, r
    return up, r


def gnu_tar_listing(data):
    return subprocess.run(["tar", "-tzf", "-"], input=data, capture_output=True, check=True).stdout.decode().splitlines()


def test_headers_and_gzip_wrapper(shop, service):
    site(shop.cwd, {"b.txt": "bee", "a/x.js": "x" * 1000, "a/y.js": "", "run.sh": "#!/bin/sh\n"})
    os.chmod(shop.cwd / "run.sh", 0o750)
    os.chmod(shop.cwd / "b.txt", 0o444)
    os.utime(shop.cwd / "b.txt", ns=(0, 1_700_000_000_600_000_000))  # rounds up
    os.utime(shop.cwd / "a/x.js", ns=(0, 1_700_000_000_400_000_000))  # rounds down
    up, r = deploy(shop, service)
    data = up.archives[0]
    assert data[:4] == b"\x1f\x8b\x08\x00" and data[4:8] == b"\0\0\0\0"  # no name, no comment, no time
    assert len(gzip.decompress(data)) % 512 == 0
    members = up.tar().getmembers()
    assert [m.name for m in members] == ["source/a/x.js", "source/a/y.js", "source/b.txt", "source/run.sh"]
    by = {m.name: m for m in members}
    for m in members:
        assert (m.type, m.uid, m.gid, m.uname, m.gname) == (tarfile.REGTYPE, 0, 0, "", "")
    assert by["source/run.sh"].mode == PLATFORM.archived_mode(0o750) and by["source/b.txt"].mode == 0o644
    assert by["source/b.txt"].mtime == 1_700_000_001 and by["source/a/x.js"].mtime == 1_700_000_000
    assert up.tar().extractfile("source/a/x.js").read() == b"x" * 1000
    assert gnu_tar_listing(data) == [m.name for m in members]
    assert up.announced()[0]["files"] == [{"name": "a", "type": "dir"}, {"name": "b.txt", "type": "file"},
                                          {"name": "run.sh", "type": "file"}]
    assert r.err.startswith("Packed 4 files, 1 KB\n")
    # The tar stream ends with two zero blocks and no further padding.
    raw = gzip.decompress(data)
    assert raw[-1024:] == b"\0" * 1024 and len(raw) == 4 * 512 + 4 * 512 + 1024  # headers, data, end


def test_long_and_non_ascii_names_are_kept_whole(shop, service):
    long_path = "/".join(["d" * 40] * 6) + "/" + "f" * 50 + ".txt"  # about 300 bytes
    deep = "x" * 120 + ".txt"  # no slash to split at
    site(shop.cwd, {long_path: "long", "café/menü.html": "umlaut", deep: "deep"})
    up, _ = deploy(shop, service)
    names = sorted(["source/" + long_path, "source/café/menü.html", "source/" + deep])
    assert up.tar().getnames() == names
    assert up.tar().extractfile("source/" + long_path).read() == b"long"
    assert gnu_tar_listing(up.archives[0]) == names


@PLATFORM.no_special_files
def test_links_and_special_files_are_skipped(shop, service):
    site(shop.cwd, {"real.txt": "r", "sub/inner.txt": "i"})
    os.symlink("real.txt", shop.cwd / "alias.txt")
    os.symlink("sub", shop.cwd / "alias-dir")
    os.mkfifo(shop.cwd / "pipe")
    up, r = deploy(shop, service)  # outside git: the walk lists links and the FIFO, packing skips them
    assert up.tar().getnames() == ["source/real.txt", "source/sub/inner.txt"]
    assert r.err.startswith("Packed 2 files, 1 KB (skipped 3 links and special files)\n")
    assert up.announced()[0]["files"] == [{"name": "real.txt", "type": "file"}, {"name": "sub", "type": "dir"}]


@PLATFORM.no_special_files
def test_a_tracked_folder_swapped_for_a_link_to_outside_is_skipped(shop, service, tmp_path):
    make_repo(shop.cwd)
    git(shop.cwd, "config", "user.email", "t@example.com")
    git(shop.cwd, "config", "user.name", "T")
    site(shop.cwd, {"index.html": "i", "conf/app.txt": "ours", "conf/deeper/b.txt": "ours"})
    git(shop.cwd, "add", "-A")
    git(shop.cwd, "commit", "-q", "-m", "First commit")
    outside = tmp_path / "outside"
    site(outside, {"app.txt": "not ours", "deeper/b.txt": "not ours"})
    shutil.rmtree(shop.cwd / "conf")
    os.symlink(outside, shop.cwd / "conf")  # git lists the link and still both files below it
    up, r = deploy(shop, service)
    assert up.tar().getnames() == ["source/index.html"]
    assert r.err.startswith("Packed 1 files, 1 KB (skipped 3 links and special files)\n")


def test_fixed_exclusions_in_a_walk(shop, service):
    site(shop.cwd, {
        "index.html": "i", "node_modules/x/index.js": "n", "src/node_modules/y.js": "n", ".next/cache": "c",
        ".env": "S", ".env.local": "S", "config/.env.production": "S", ".env.example": "ok", ".env.local.sample": "ok",
        "logs/server.log": "l", "logs/server.log.gz": "ok", ".DS_Store": "d", "DEBUG.LOG": "ok", ".envrc": "ok",
        "my.cache/x": "ok", "node_modules.txt": "ok",
    })
    up, _ = deploy(shop, service)
    assert up.tar().getnames() == [
        "source/.env.example", "source/.env.local.sample", "source/.envrc", "source/DEBUG.LOG", "source/index.html",
        "source/logs/server.log.gz", "source/my.cache/x", "source/node_modules.txt"]


def test_git_decides_in_a_working_copy(shop, service):
    make_repo(shop.cwd)
    git(shop.cwd, "config", "user.email", "t@example.com")
    git(shop.cwd, "config", "user.name", "T")
    site(shop.cwd, {".gitignore": "dist/\nsecret.txt\n", "index.html": "i", "dist/big.js": "b", "secret.txt": "s",
                    "gone.txt": "g", ".env": "committed but never deployed"})
    git(shop.cwd, "add", "-A")
    git(shop.cwd, "add", "-f", ".env")
    git(shop.cwd, "commit", "-q", "-m", "First commit")
    os.remove(shop.cwd / "gone.txt")  # tracked, deleted: listed by git, passed over silently
    site(shop.cwd, {"new.txt": "untracked"})
    up, r = deploy(shop, service)
    assert up.tar().getnames() == ["source/.gitignore", "source/index.html", "source/new.txt"]
    body = up.announced()[0]
    assert body["branch"] == "main" and len(body["commit"]) == 40
    assert body["message"] == "First commit (with uncommitted changes)"


def committed(folder, files):
    make_repo(folder)
    git(folder, "config", "user.email", "t@example.com")
    git(folder, "config", "user.name", "T")
    site(folder, files)
    git(folder, "add", "-A")
    git(folder, "commit", "-q", "-m", "First commit")


def test_modes_come_from_git_in_a_working_copy(shop, service):
    committed(shop.cwd, {"build.sh": "#!/bin/sh\n", "index.html": "i", "was-run.sh": "#!/bin/sh\n"})
    # As a checkout on Windows or a filesystem without modes has it: the index knows, the disk does not.
    git(shop.cwd, "update-index", "--chmod=+x", "build.sh")
    os.chmod(shop.cwd / "was-run.sh", 0o755)  # made executable, not committed yet
    site(shop.cwd, {"new.sh": "#!/bin/sh\n"})
    os.chmod(shop.cwd / "new.sh", 0o755)  # untracked: the disk's word, as in a walk
    up, _ = deploy(shop, service)
    modes = {m.name: m.mode for m in up.tar().getmembers()}
    on_disk = PLATFORM.archived_mode(0o755)
    assert modes == {"source/build.sh": 0o755, "source/index.html": 0o644, "source/new.sh": on_disk,
                     "source/was-run.sh": on_disk}


def test_an_unresolved_merge_conflict_is_packed_once_with_a_warning(shop, service):
    committed(shop.cwd, {"page.html": "base\n", "other.txt": "o"})
    git(shop.cwd, "checkout", "-q", "-b", "side")
    site(shop.cwd, {"page.html": "side\n"})
    git(shop.cwd, "commit", "-q", "-am", "side")
    git(shop.cwd, "checkout", "-q", "main")
    site(shop.cwd, {"page.html": "main\n"})
    git(shop.cwd, "commit", "-q", "-am", "main")
    subprocess.run(["git", "merge", "-q", "side"], cwd=shop.cwd, capture_output=True)  # fails: the conflict
    up, r = deploy(shop, service)
    assert up.tar().getnames() == ["source/other.txt", "source/page.html"]
    assert r.err.startswith("Packed 2 files, 1 KB\nWarning: unresolved merge conflict in page.html\n")


@pytest.mark.parametrize("folder", [".output", ".vercel/output", "web/.output"])
def test_a_deployed_folder_named_like_a_fixed_one_carries_its_untracked_files(shop, service, folder):
    committed(shop.cwd, {"index.html": "i"})
    site(shop.cwd / folder, {"index.html": "built", "assets/app.js": "a", "node_modules/x.js": "n"})
    up, _ = deploy(shop, service, "shop", "--dir", folder)
    assert up.tar().getnames() == ["source/assets/app.js", "source/index.html"]


@pytest.mark.parametrize("breakage,line", [
    # git refuses a repository it can't read; a checkout owned by another user is refused the same way
    (lambda git_dir: site(git_dir, {"HEAD": "not a ref\n"}),
     "git can't list the files of this working copy: fatal: not a git repository"),
    (lambda git_dir: git_dir.write_text("gitdir: elsewhere\n"),
     "git can't list the files of this working copy: fatal: not a git repository"),
])
def test_a_working_copy_git_refuses_is_not_deployed_whole(shop, service, breakage, line):
    committed(shop.cwd, {".gitignore": "secrets.json\n", "index.html": "i", "secrets.json": "s"})
    shutil.rmtree(shop.cwd / ".git")
    breakage(shop.cwd / ".git")
    Upload(service)
    r = shop.run("deploy", "--no-wait")
    assert r.code == 1 and r.out == "" and r.err.startswith(f"Error: {line}") and r.err.count("\n") == 1, r
    assert service.sent("POST") == [] and service.sent("PUT") == []


@pytest.mark.skipif(PLATFORM.name == "windows", reason="under Wine the git stand-in is found through WINEPATH, "
                    "which the test does not change")
def test_a_working_copy_without_git_installed_is_not_deployed_whole(shop, service):
    committed(shop.cwd, {".gitignore": "server.pem\n", "index.html": "i", "server.pem": "key"})
    Upload(service)
    r = shop.run("deploy", "--no-wait", env={"PATH": str(shop.bin)})
    assert (r.code, r.out, r.err) == (
        1, "", "Error: this folder is in a git working copy, and git, which lists its files, isn't installed\n")
    assert service.sent("POST") == []


def test_git_details_of_a_clean_detached_head(shop, service):
    make_repo(shop.cwd)
    git(shop.cwd, "config", "user.email", "t@example.com")
    git(shop.cwd, "config", "user.name", "T")
    site(shop.cwd, {".gitignore": ".brontavel\n", "index.html": "i"})
    git(shop.cwd, "add", "-A")
    git(shop.cwd, "commit", "-q", "-m", "Release")
    git(shop.cwd, "checkout", "-q", "--detach")
    up, _ = deploy(shop, service)
    body = up.announced()[0]
    assert (body["branch"], body["message"]) == ("", "Release")


def test_package_json_captured_only_at_the_top_and_under_1_mib(shop, service):
    site(shop.cwd, {"package.json": '{"Name": "shop-web", "scripts": {}}', "web/package.json": '{"name": "no"}'})
    up, _ = deploy(shop, service)
    assert up.announced()[0]["packageJson"] == '{"Name": "shop-web", "scripts": {}}'


@pytest.mark.parametrize("size,kept", [(1048575, True), (1048576, False)])
def test_package_json_size_limit(shop, service, size, kept):
    text = '{"name": "x"}'
    site(shop.cwd, {"package.json": text + " " * (size - len(text))})
    up, _ = deploy(shop, service)
    assert (len(up.announced()[0]["packageJson"]) == size) is kept


def test_empty_folder(shop, service):
    service.on("GET", "/v1/projects/shop", json_body={"slug": "shop"})
    r = shop.run("deploy")
    assert (r.code, r.err) == (1, "Error: there are no files to deploy here\n")
    assert service.sent("POST") == []


def test_over_100_mb_compressed_is_refused(shop, service):
    with open(shop.cwd / "data.bin", "wb") as f:
        for _ in range(101):
            f.write(os.urandom(1048576))
    site(shop.cwd, {"z.txt": "after"})
    Upload(service)
    r = shop.run("deploy", timeout=120)
    assert (r.code, r.err) == (1, "Error: these files come to over 100 MB compressed. Leave out large build output "
                                  "or data (add it to .gitignore)\n")
    assert service.sent("POST") == []


def huge_file(path, random_mib=0):
    """A 1 TiB file: random_mib MiB of random bytes, then a hole of zeros that costs no disk but would
    take hours to read and compress."""
    with open(path, "wb") as f:
        for _ in range(random_mib):
            f.write(os.urandom(1048576))
        f.truncate(1 << 40)


def test_limit_is_checked_inside_a_huge_file(shop, service):
    huge_file(shop.cwd / "data.bin", random_mib=101)
    Upload(service)
    r = shop.run("deploy", timeout=120)  # without a check inside the file, it would read the whole TiB
    assert (r.code, r.err) == (1, "Error: these files come to over 100 MB compressed. Leave out large build output "
                                  "or data (add it to .gitignore)\n")
    assert service.sent("POST") == []


def test_ctrl_c_inside_a_huge_file(shop, service):
    huge_file(shop.cwd / "data.bin")
    Upload(service)
    proc = shop.start("deploy")
    deadline = time.time() + 20
    while not shop.leftovers() and time.time() < deadline:  # the archive is being written
        time.sleep(0.02)
    assert shop.leftovers(), "packing never started"
    proc.send_signal(signal.SIGINT)
    try:
        out, err = proc.communicate(timeout=20)
    finally:
        proc.kill()
    assert (proc.returncode, out, err) == (130, b"", b"")
    assert service.sent("POST") == []


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads every file")
def test_unreadable_file_stops_the_deploy(shop, service):
    site(shop.cwd, {"a.txt": "a", "secret.txt": "s"})
    os.chmod(shop.cwd / "secret.txt", 0)
    r = shop.run("deploy")
    assert r.code == 1 and "secret.txt" in r.err and "permission denied" in r.err
    assert service.sent("POST") == []
