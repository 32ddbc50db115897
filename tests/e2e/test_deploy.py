"""The deploy command: packing, upload, the build followed live, and every path of its decision."""
import time

import pytest

from conftest import interrupt, link, make_repo
from deploy_helpers import Upload, lines
from fake_service import answer

LIVE_OUTPUT = ("Deploying shop Ship it\n"
               "Dashboard: {api}/deployments/dep-1\n"
               "\n"
               "10:00:00  Installing\n"
               "10:00:01  Building\n"
               "\n"
               "✓ Live in 41s at https://shop.app\n")


def site(folder, files=None):
    files = files or {"index.html": "<h1>hi</h1>", "css/site.css": "body{}"}
    for name, content in files.items():
        path = folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content if isinstance(content, bytes) else content.encode())
    return folder


@pytest.fixture
def linked(cli, service):
    cli.sign_in()
    site(cli.cwd)
    link(cli.cwd, "shop")
    return cli


def test_deploy_a_linked_folder_and_follow_the_build(linked, service):
    up = Upload(service)
    r = linked.run("deploy")
    assert r.code == 0, r
    assert r.out == LIVE_OUTPUT.format(api=service.url)
    assert r.err.splitlines() == ["Packed 2 files, 1 KB", "Detected: Astro 4 · Static site"]
    (body,) = up.announced()
    assert set(body) == {"target", "size", "files", "packageJson", "branch", "commit", "message"}
    assert body["target"] == "production" and body["size"] == len(up.archives[0])
    assert body["files"] == [{"name": "css", "type": "dir"}, {"name": "index.html", "type": "file"}]
    assert (body["branch"], body["commit"], body["message"], body["packageJson"]) == ("", "", "", "")
    put = service.sent("PUT")[0]
    assert put.headers["content-type"] == "application/gzip"
    assert put.headers["content-length"] == str(len(up.archives[0]))
    assert not {"authorization", "accept", "user-agent"} & set(put.headers)
    assert up.tar().getnames() == ["source/css/site.css", "source/index.html"]


def test_no_wait_prints_two_lines(linked, service):
    Upload(service)
    r = linked.run("deploy", "--no-wait")
    assert (r.code, r.out) == (0, f"Deploying shop Ship it\nDashboard: {service.url}/deployments/dep-1\n")
    assert service.sent("GET", "/v1/deployments/dep-1/logs/stream") == []


@pytest.mark.parametrize("final,error", [
    ({"status": "error", "errorMessage": "npm run build exited with 1"}, "npm run build exited with 1"),
    ({"status": "error", "errorMessage": None}, "the deployment error"),
    ({"status": "canceled"}, "the deployment canceled"),
])
def test_failed_build(linked, service, final, error):
    Upload(service, stream=[("lines", lines("boom"), 1), ("status", final, 2), ("end", "{}", 3)])
    r = linked.run("deploy")
    assert (r.code, r.err.splitlines()[-1]) == (1, f"Error: {error}")
    assert r.out.endswith("10:00:00  boom\n\n")


def test_a_build_log_that_ends_without_any_status(linked, service):
    Upload(service, stream=[("lines", lines("boom"), 1), ("end", "{}", 2)])
    r = linked.run("deploy")
    assert (r.code, r.err.splitlines()[-1]) == (
        1, "Error: the build log ended without a final status; see brontavel logs shop --build")
    assert service.sent("GET", "/v1/deployments/dep-1") == []


def test_created_and_dashboard_lines_cannot_drive_the_terminal(cli, service):
    cli.sign_in()
    site(cli.cwd)
    hostile = "\x1b]2;pwned\x07\x1b[2J"  # would set the window title and clear the screen
    service.on("POST", "/v1/projects/direct", answer(200, {"slug": "shop" + hostile, "productionUrl": "shop.app"}))
    service.on_prefix("POST", "/v1/projects/shop", answer(200, {"id": "up-1", "url": service.url + "/storage/up-1",
                                                               "expiresAt": "2030-01-01T00:00:00Z"}))
    Upload(service, deployment={"id": "dep-1" + hostile, "commitMessage": "Ship it", "target": "production"})
    code, screen = cli.run_pty("deploy", "--new", "shop", "--no-wait")
    assert code == 0, screen.text
    assert "pwned" not in screen.title
    assert "✓ Created shop and linked this folder to it (.brontavel/)" in screen.rows
    assert f"Dashboard: {service.url}/deployments/dep-1" in screen.rows


def test_preview_prints_its_own_address(linked, service):
    Upload(service, stream=[("status", {"status": "ready", "target": "preview", "url": "shop-git-x.app",
                                        "durationMs": None}, 1), ("end", "", 2)])
    r = linked.run("deploy", "--preview")
    assert r.out.splitlines()[0] == "Deploying a preview of shop Ship it"
    assert r.out.endswith("✓ Live at https://shop-git-x.app\n")


def test_end_while_still_deploying_refreshes_once(linked, service):
    Upload(service, stream=[("status", {"status": "deploying"}, 1), ("end", "{}", 2)],
           refresh={"status": "ready", "durationMs": 1500})
    r = linked.run("deploy")
    assert r.out.endswith("✓ Live in 1s at https://shop.app\n")
    assert len(service.sent("GET", "/v1/deployments/dep-1")) == 1


def test_stream_cut_mid_event_resumes_after_the_last_id(linked, service):
    first = service.sse(("lines", lines("one", "two"), 7), ("status", {"status": "building"}, 8), cut=True, piece=3)
    second = service.sse(("lines", lines("three", start=3), 9), ("status", {"status": "ready"}, 10), ("end", "", 11))
    Upload(service, stream=False)
    service.on("GET", "/v1/deployments/dep-1/logs/stream", first, second)
    r = linked.run("deploy")
    assert r.code == 0, r
    log = [l for l in r.out.splitlines() if "  " in l]
    assert log == ["10:00:00  one", "10:00:01  two", "10:00:00  three"]
    streams = service.sent("GET", "/v1/deployments/dep-1/logs/stream")
    assert "last-event-id" not in streams[0].headers and streams[1].headers["last-event-id"] == "8"
    assert "Reconnecting" not in r.err


def test_malformed_event_reconnects(linked, service):
    Upload(service, stream=False)
    service.on("GET", "/v1/deployments/dep-1/logs/stream",
               service.sse(("lines", lines("ok"), 1), ("lines", "[not json", 2)),
               service.sse(("status", {"status": "ready"}, 3), ("end", "", 4)))
    r = linked.run("deploy")
    assert r.code == 0 and service.sent("GET", "/v1/deployments/dep-1/logs/stream")[1].headers["last-event-id"] == "2"


def test_stream_rejected_by_the_service(linked, service):
    Upload(service, stream=False)
    service.on("GET", "/v1/deployments/dep-1/logs/stream", answer(404, {"detail": "no such deployment"}))
    r = linked.run("deploy")
    assert (r.code, r.err.splitlines()[-1]) == (1, "Error: no such deployment")
    assert len(service.sent("GET", "/v1/deployments/dep-1/logs/stream")) == 1


def test_storage_failing_three_times(linked, service):
    failure = answer(500, body="  " + "E" * 400 + "  ")
    up = Upload(service, storage=[failure, failure, failure])
    r = linked.run("deploy")
    assert r.code == 1
    assert r.err.splitlines() == [
        "Packed 2 files, 1 KB", "Detected: Astro 4 · Static site",
        "Upload interrupted; trying again…", "Upload interrupted; trying again…",
        "Error: couldn't upload the files: storage answered 500 Internal Server Error: " + "E" * 298]
    assert len(up.announced()) == 3
    assert [r.path for r in service.sent("PUT")] == ["/storage/up-1", "/storage/up-2", "/storage/up-3"]
    assert service.sent("POST", "/v1/uploads/up-3/deploy") == []


def test_storage_recovering_on_the_second_attempt(linked, service):
    Upload(service, storage=[answer(503, body="busy"), answer(204)])
    r = linked.run("deploy", "--no-wait")
    assert r.code == 0 and r.err.count("Upload interrupted") == 1
    assert service.sent("POST", "/v1/uploads/up-2/deploy")


def test_storage_redirect_to_another_address_gets_the_whole_archive(linked, service, make_service):
    bucket = make_service()  # a presigned address may move the upload to another host
    bucket.on("PUT", "/bucket/up-1", answer(200))
    up = Upload(service, storage=[answer(307, headers={"Location": bucket.url + "/bucket/up-1"})])
    r = linked.run("deploy", "--no-wait")
    assert r.code == 0 and "Upload interrupted" not in r.err, r
    assert bucket.sent("PUT")[0].body == up.archives[0]
    assert bucket.sent("PUT")[0].headers["content-type"] == "application/gzip"
    assert len(up.announced()) == 1 and service.sent("POST", "/v1/uploads/up-1/deploy")


def test_storage_address_that_is_not_https_is_refused(linked, service):
    Upload(service)
    service.on("POST", "/v1/projects/shop/uploads",
               answer(200, {"id": "up-1", "url": "file:///tmp/stolen", "detection": {}}))
    r = linked.run("deploy")
    # Once and at once: no retry with a fresh address, which would be refused the same way.
    assert (r.code, r.err) == (1, "Packed 2 files, 1 KB\n"
                                  "Error: refusing to upload to file:///tmp/stolen: not an https:// address\n")
    assert len(service.sent("POST", "/v1/projects/shop/uploads")) == 1
    assert service.sent("PUT") == []


def test_progress_bar_on_a_terminal(linked, service, tmp_path):
    Upload(service)
    code, screen = linked.run_pty("deploy", "--no-wait")
    assert code == 0
    assert screen.showed("Uploading [" + "█" * 28 + "] 100% 1 KB / 1 KB")
    assert "Uploading" not in screen.text  # the bar is cleared once the upload is done


def test_new_project_from_a_folder(cli, service):
    cli.sign_in()
    site(cli.cwd, {"package.json": '{"name": "My Shop"}', "index.html": "x"})
    service.on("POST", "/v1/projects/direct", answer(200, {"slug": "my-site", "productionUrl": "my-site.app"}))
    Upload(service, slug="my-site")
    r = cli.run("deploy", "ignored-arg", "--new", "my-site", "--no-wait")
    assert r.code == 0, r
    assert service.sent("POST", "/v1/projects/direct")[0].json() == {
        "name": "my-site", "files": [{"name": "index.html", "type": "file"}, {"name": "package.json", "type": "file"}],
        "packageJson": '{"name": "My Shop"}'}
    assert "✓ Created my-site and linked this folder to it (.brontavel/)" in r.err
    assert (cli.cwd / ".brontavel" / "project.json").read_text() == '{\n  "project": "my-site"\n}\n'
    assert service.sent("GET", "/v1/projects/ignored-arg") == []


def test_creation_failure_leaves_no_link_and_no_archive(cli, service):
    cli.sign_in()
    site(cli.cwd)
    service.on("POST", "/v1/projects/direct", answer(409, {"detail": "the name shop is taken"}))
    r = cli.run("deploy", "--new", "shop")
    assert (r.code, r.err) == (1, "Error: the name shop is taken\n")
    assert not (cli.cwd / ".brontavel").exists()


def test_no_project_and_no_terminal(cli, service):
    cli.sign_in()
    site(cli.cwd)
    r = cli.run("deploy")
    assert (r.code, r.err) == (1, "Error: name a project, or run this in a folder you deployed or a GitHub repository "
                                  "you imported. See: brontavel projects\n"
                                  "To deploy this folder as a new project: brontavel deploy --new NAME\n")
    assert service.sent() == []


def test_name_question_on_a_terminal(cli, service):
    cli.sign_in()
    folder = site(cli.cwd / "My Site!")
    cli.cwd = folder
    service.on("POST", "/v1/projects/direct", answer(200, {"slug": "my-site", "productionUrl": "my-site.app"}))
    Upload(service, slug="my-site")
    code, screen = cli.run_pty("deploy", "--no-wait", answers=[("Create one named (my-site)", "\r")])
    assert code == 0, screen.text
    assert "No project for this folder yet. Create one named (my-site)" in screen.rows
    assert service.sent("POST", "/v1/projects/direct")[0].json()["name"] == "my-site"


def drop_connection(req, handler):
    handler.close_connection = True  # closed without an answer


@pytest.mark.parametrize("failure,error", [
    (answer(502, body="Bad Gateway"), "GET /v1/projects: 502 Bad Gateway"),
    (drop_connection, "couldn't reach"),
    (answer(401, {"detail": "token expired"}), "token expired"),
    (answer(200, [{"slug": "web", "repo": "acme/shop"}, {"slug": "api", "repo": "acme/shop"}]),
     "acme/shop has several projects (web, api). Name one: --project web"),
])
@pytest.mark.parametrize("on_terminal", [True, False])
def test_failed_or_ambiguous_lookup_is_an_error_not_a_new_project(cli, service, failure, error, on_terminal):
    cli.sign_in()
    site(cli.cwd)
    make_repo(cli.cwd, "git@github.com:acme/shop.git")
    service.on("GET", "/v1/projects", failure)
    if on_terminal:
        code, screen = cli.run_pty("deploy", timeout=10)
        err = screen.text
    else:
        r = cli.run("deploy")
        code, err = r.code, r.err
    assert code == 1
    assert err.startswith(f"Error: {error}") and "Create one named" not in err and "--new" not in err
    assert service.sent("POST") == []
    assert not (cli.cwd / ".brontavel").exists()


@pytest.mark.parametrize("make,reason", [
    (lambda typo: None, "no such file or directory"),
    (lambda typo: typo.write_text("x"), "not a directory"),
])
def test_dir_that_is_not_a_folder_fails_before_anything_happens(cli, service, make, reason):
    cli.sign_in()
    site(cli.cwd)
    make(cli.cwd / "typo")
    service.on("GET", "/v1/projects/shop", json_body={"slug": "shop"})
    r = cli.run("deploy", "shop", "--dir", "typo")
    assert (r.code, r.err) == (1, f"Error: couldn't open the folder typo: {reason}\n")
    assert service.sent() == []
    assert not (cli.cwd / "typo").is_dir() and not (cli.cwd / ".brontavel").exists()


IGNORED_HINT = ("git ignores the files in dist. To deploy them, stop ignoring them or deploy a copy from outside the "
                "git working copy\n")


@pytest.mark.parametrize("files,hint", [
    ({"index.html": "x", "js/app.js": "x"}, IGNORED_HINT),
    ({}, ""),  # nothing there at all
    ({"node_modules/x/index.js": "x", "debug.log": "x"}, ""),  # ignored, but never deployed anyway
])
def test_folder_that_git_ignores(cli, service, files, hint):
    cli.sign_in()
    make_repo(cli.cwd)
    (cli.cwd / ".gitignore").write_text("dist/\n")
    (cli.cwd / "dist").mkdir()
    if files:
        site(cli.cwd / "dist", files)
    service.on("GET", "/v1/projects/shop", json_body={"slug": "shop"})
    r = cli.run("deploy", "shop", "--dir", "dist")
    assert (r.code, r.err) == (1, "Error: there are no files to deploy here\n" + hint)


def test_name_question_suggests_a_dir_given_with_a_trailing_slash(cli, service):
    cli.sign_in()
    site(cli.cwd / "site")
    service.on("POST", "/v1/projects/direct", answer(200, {"slug": "site", "productionUrl": "site.app"}))
    Upload(service, slug="site")
    code, screen = cli.run_pty("deploy", "--dir", "site/", "--no-wait", answers=[("Create one named (site)", "\r")])
    assert code == 0, screen.text
    assert service.sent("POST", "/v1/projects/direct")[0].json()["name"] == "site"


def test_sub_folder_of_a_linked_folder_deploys_the_linked_folder(linked, service):
    up = Upload(service)
    sub = linked.cwd / "css"
    assert linked.run("deploy", "--no-wait", cwd=sub).code == 0
    assert up.tar().getnames() == ["source/css/site.css", "source/index.html"]


def test_dir_deploys_another_folder_to_the_linked_project(linked, service):
    other = site(linked.root / "other", {"only.txt": "x"})
    up = Upload(service)
    assert linked.run("deploy", "--dir", str(other), "--no-wait").code == 0
    assert up.tar().getnames() == ["source/only.txt"]
    assert not (other / ".brontavel").exists()  # the working folder's link stays the only one


GITHUB = {"slug": "storefront", "repo": "acme/storefront", "productionUrl": "storefront.app"}


def test_github_project_is_redeployed_from_its_branch(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/projects/storefront", json_body=GITHUB)
    service.on("POST", "/v1/projects/storefront/deployments",
               answer(200, {"id": "dep-1", "branch": "main", "commitSha": "abcdef0123456789",
                            "commitMessage": "x" * 70}))
    service.on("GET", "/v1/deployments/dep-1/logs/stream",
               service.sse(("status", {"status": "ready"}, 1), ("end", "", 2)))
    r = cli.run("deploy", "storefront")
    assert r.code == 0, r
    assert r.out.splitlines()[0] == "Deploying storefront main · abcdef0 " + "x" * 59 + "…"
    assert r.out.endswith("✓ Live at https://storefront.app\n")
    assert service.sent("POST", "/v1/projects/storefront/deployments")[0].body == b""
    assert service.sent("PUT") == []


def test_github_project_preview_needs_upload(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/projects/storefront", json_body=GITHUB)
    r = cli.run("deploy", "storefront", "--preview")
    assert r.err == ("Error: storefront deploys from GitHub: push a branch for a preview, or add --upload to deploy "
                     "this folder's files\n")
    assert service.sent("POST") == []


def test_github_project_upload_as_preview(cli, service):
    cli.sign_in()
    site(cli.cwd)
    up = Upload(service, slug="storefront", project=GITHUB)
    r = cli.run("deploy", "storefront", "--upload", "--preview", "--no-wait", "-m", "try this")
    assert r.code == 0, r
    assert up.announced()[0]["target"] == "preview" and up.announced()[0]["message"] == "try this"


def test_ctrl_c_while_following_leaves_the_build_running(linked, service):
    Upload(service, stream=False)

    def building_forever(req, handler):
        service.sse(("status", {"status": "building"}, 1))(req, handler)  # then the stream drops
        return None

    service.on("GET", "/v1/deployments/dep-1/logs/stream", building_forever, service.hold)
    proc = linked.start("deploy")
    deadline = time.time() + 10
    while len(service.sent("GET", "/v1/deployments/dep-1/logs/stream")) < 2 and time.time() < deadline:
        time.sleep(0.02)
    code, out, err, seconds = interrupt(proc, ("GET", "/v1/deployments/dep-1/logs/stream"), service)
    assert code == 130 and "Error" not in err
    assert err.splitlines()[-1] == "The build goes on. Follow it again with: brontavel logs shop --build -f"
    assert not service.sent("GET", "/v1/deployments/dep-1")  # no refresh of a build we stopped watching
    assert seconds < 2  # far below every wait it interrupts


def test_ctrl_c_during_the_upload(linked, service):
    Upload(service)
    service.on("PUT", "/storage/up-1", service.hold)
    proc = linked.start("deploy")
    code, out, err, seconds = interrupt(proc, ("PUT", "/storage/up-1"), service)
    assert (code, out) == (130, "") and "Error" not in err
    assert len(service.sent("POST", "/v1/projects/shop/uploads")) == 1


@pytest.mark.parametrize("final,line", [
    ({"status": "rebuilding-cache"}, "Error: the deployment rebuilding-cache"),
    ({"status": "error", "errorMessage": ""}, "Error: "),  # an empty message sent is still the message
])
def test_unusual_final_states(linked, service, final, line):
    Upload(service, stream=[("status", final, 1), ("end", "", 2)])
    r = linked.run("deploy")
    assert (r.code, r.err.splitlines()[-1]) == (1, line)


def test_deploy_answer_without_an_id(linked, service):
    Upload(service, deployment={"commitMessage": "no id"})
    r = linked.run("deploy")
    assert r.code == 1 and r.err.splitlines()[-1] == "Error: no route for GET /v1/deployments//logs/stream"
    assert r.out.startswith(f"Deploying shop no id\nDashboard: {service.url}/deployments/\n")
