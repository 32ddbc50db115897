"""Finding the project: argument, --project, folder link, GitHub remote."""
import os

import pytest

from conftest import link, make_repo
from fake_service import answer
from platform_support import PLATFORM

NAME_ONE = ("Error: name a project, or run this in a folder you deployed or a GitHub repository you imported. "
            "See: brontavel projects\n")


def project(slug, repo="", root="", url=None):
    return {"slug": slug, "repo": repo, "rootDirectory": root, "productionUrl": url or f"{slug}.app"}


def pause_ok(service, slug):
    service.on("GET", f"/v1/projects/{slug}", json_body=project(slug))
    service.on("POST", f"/v1/projects/{slug}/pause", answer(200, {"paused": True}))


def paused_slug(service):
    posts = service.sent("POST")
    return posts[0].path.split("/")[3] if posts else None


def test_positional_argument_wins_over_the_flag(cli, service):
    cli.sign_in()
    pause_ok(service, "shop")
    r = cli.run("pause", "shop", "--project", "other")
    assert r.code == 0 and paused_slug(service) == "shop"


def test_link_three_levels_up_is_found(cli, service):
    cli.sign_in()
    link(cli.cwd, "shop")
    deep = cli.cwd / "a" / "b" / "c"
    deep.mkdir(parents=True)
    pause_ok(service, "shop")
    assert cli.run("pause", cwd=deep).code == 0
    assert paused_slug(service) == "shop"


def test_nearest_link_wins_and_broken_links_are_passed_over(cli, service):
    cli.sign_in()
    link(cli.cwd, "outer")
    inner = cli.cwd / "inner"
    link(inner, "inner")
    pause_ok(service, "inner")
    pause_ok(service, "outer")
    (inner / "x").mkdir()
    assert cli.run("pause", cwd=inner / "x").code == 0
    assert paused_slug(service) == "inner"


@pytest.mark.parametrize("content", ["!{}", '!{"project": ""}', "!not json", '!{"project": 5}', "![]"])
def test_unusable_link_falls_back_to_the_parent(cli, service, content):
    cli.sign_in()
    link(cli.cwd, "outer")
    inner = cli.cwd / "inner"
    link(inner, content)
    pause_ok(service, "outer")
    assert cli.run("pause", cwd=inner).code == 0
    assert paused_slug(service) == "outer"


def test_link_folder_without_project_file_and_no_other(cli, service):
    cli.sign_in()
    (cli.cwd / ".brontavel").mkdir()
    (cli.cwd / ".brontavel" / "README.txt").write_text("x")
    r = cli.run("pause")
    assert (r.code, r.err) == (1, NAME_ONE) and service.sent() == []


def test_extra_keys_in_link_are_fine(cli, service):
    cli.sign_in()
    link(cli.cwd, '!{"Project": "shop", "other": 1}')
    pause_ok(service, "shop")
    assert cli.run("pause").code == 0 and paused_slug(service) == "shop"


def test_explicit_name_is_looked_up_even_in_a_linked_folder(cli, service):
    cli.sign_in()
    link(cli.cwd, "linked")
    service.on("GET", "/v1/projects/my%20app%2Fx", answer(404, {"detail": "no project named my app/x"}))
    r = cli.run("pause", "my app/x")
    assert (r.code, r.out, r.err) == (1, "", "Error: no project named my app/x\n")


def test_link_to_a_deleted_project_gives_the_service_error(cli, service):
    cli.sign_in()
    make_repo(cli.cwd, "git@github.com:acme/shop.git")
    link(cli.cwd, "gone")
    service.on("GET", "/v1/projects/gone", answer(404, {"detail": "project gone not found"}))
    assert cli.run("pause").err == "Error: project gone not found\n"
    assert service.sent("GET", "/v1/projects") == []


def test_repository_match_ignores_case(cli, service):
    cli.sign_in()
    make_repo(cli.cwd, "git@github.com:Acme/Shop.git")
    service.on("GET", "/v1/projects", json_body=[project("other", "acme/other"), project("shop", "acme/shop")])
    service.on("POST", "/v1/projects/shop/pause", answer(200, {}))
    assert cli.run("pause").code == 0 and paused_slug(service) == "shop"


MONOREPO = [project("web", "acme/mono", "./apps/web/"), project("api", "acme/mono", "apps/api")]


@pytest.mark.parametrize("projects,subdir,chosen,error", [
    (MONOREPO, "apps/web/src", "web", None),
    (MONOREPO, "apps/api", "api", None),
    (MONOREPO, "", None, "acme/mono has several projects (web, api). Name one: --project web"),
    (MONOREPO, "apps/website", None, "acme/mono has several projects (web, api). Name one: --project web"),
    ([project("site", "acme/mono", "/"), project("api", "acme/mono", "apps/api")], "", "site", None),
    ([project("site", "acme/mono", ""), project("api", "acme/mono", "apps/api")], "apps/api", None,
     "acme/mono has several projects (site, api). Name one: --project site"),
    ([project("only", "acme/mono", "apps/web")], "elsewhere", "only", None),
    ([project("x", "acme/other")], "", None, "acme/mono isn't imported into Brontavel yet. Import it at {api}/new"),
])
def test_monorepo_narrowing(cli, service, projects, subdir, chosen, error):
    cli.sign_in()
    make_repo(cli.cwd, "https://github.com/Acme/Mono.git")
    where = cli.cwd / subdir
    where.mkdir(parents=True, exist_ok=True)
    service.on("GET", "/v1/projects", json_body=projects)
    for p in projects:
        service.on("POST", f"/v1/projects/{p['slug']}/pause", answer(200, {}))
    r = cli.run("pause", cwd=where)
    if chosen:
        assert r.code == 0 and paused_slug(service) == chosen
    else:
        assert r.err == f"Error: {error.format(api=service.url)}\n"
        assert service.sent("POST") == []


@pytest.mark.parametrize("remote", [None, "https://gitlab.com/acme/shop.git", "https://GITHUB.COM/acme/shop"])
def test_no_github_remote_asks_for_a_name(cli, service, remote):
    cli.sign_in()
    make_repo(cli.cwd, remote)
    r = cli.run("pause")
    assert (r.code, r.err) == (1, NAME_ONE) and service.sent() == []


def test_not_a_working_copy_and_no_link(cli, service):
    cli.sign_in()
    assert cli.run("open").err == NAME_ONE


@PLATFORM.no_special_files
def test_link_file_that_is_a_fifo_is_passed_over(cli, service):
    cli.sign_in()
    (cli.cwd / ".brontavel").mkdir()
    os.mkfifo(cli.cwd / ".brontavel" / "project.json")
    r = cli.run("open", timeout=10)
    assert (r.code, r.err) == (1, NAME_ONE) and service.sent() == []
