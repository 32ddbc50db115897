"""projects and deployments tables."""
import re
from datetime import datetime, timedelta, timezone

import pytest

from conftest import link, make_repo
from fake_service import answer
from platform_support import program_bytes_on_terminal


def when(**ago):
    return (datetime.now(timezone.utc) - timedelta(**ago)).isoformat().replace("+00:00", "Z")


def deployment(short, status="ready", **fields):
    d = {"id": "dep-" + short, "shortId": short, "status": status, "target": "production", "branch": "main",
         "commitSha": "0123456789abcdef", "commitMessage": "Fix the cart", "createdAt": when(hours=3)}
    d.update(fields)
    return d


def projects():
    """Three projects, their ages counted from now so the "ago" column holds however slow the run."""
    return [
        {"slug": "shop", "productionUrl": "shop.brontavel.app",
         "latestDeployment": deployment("a1", createdAt=when(minutes=5))},
        {"slug": "blog-site", "productionUrl": "", "latestDeployment": None},
        {"slug": "x", "productionUrl": "x.app",
         "latestDeployment": deployment("b2", status="paused", createdAt=when(hours=30))},
    ]


def test_projects_table(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/projects", json_body=projects())
    r = cli.run("projects")
    assert r.code == 0 and r.err == ""
    assert r.out == (
        "NAME        STATUS         URL                          UPDATED\n"
        "shop        ● Ready        https://shop.brontavel.app   5m ago\n"
        "blog-site   Not deployed   https://                     \n"
        "x           paused         https://x.app                30h ago\n")


def test_service_text_cannot_drive_the_terminal(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/projects", json_body=[
        {"slug": "sh\x1b]2;pwned\x07op\x1b[2J", "productionUrl": "shop.app\r\x1b[31m", "latestDeployment": None}])
    code, screen = cli.run_pty("ls")
    assert code == 0 and "pwned" not in screen.title
    assert [row.split() for row in screen.rows] == [["NAME", "STATUS", "URL", "UPDATED"],
                                                    ["shop", "Not", "deployed", "https://shop.app"]]
    assert screen.colour("https://shop.app") == "default"

    service.on("GET", "/v1/projects", answer(500, {"detail": "down\x1b]2;pwned\x07 for now\x1b[1A\x1b[2K"}))
    code, screen = cli.run_pty("ls")
    assert code == 1 and "pwned" not in screen.title
    assert screen.rows[-1].startswith("Error: ") and screen.rows[-1].endswith("down for now")


def coloured_projects(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/projects", json_body=projects()[:2])
    code, screen = cli.run_pty("ls", env={"NO_COLOR": None, "TERM": "xterm"})
    assert code == 0
    return screen


def test_projects_table_with_colour_lines_up_as_without(cli, service):
    screen = coloured_projects(cli, service)
    # Colour takes no room on the screen: the columns are where the plain table has them.
    assert screen.rows[0] == "NAME        STATUS         URL                          UPDATED"
    assert screen.rows[1].startswith("shop        ● Ready        https://shop.brontavel.app   ")
    assert screen.colour("● Ready") == "green" and screen.colour("blog-site") == "default"
    assert screen.rows[2] == "blog-site   Not deployed   https://"


@program_bytes_on_terminal
def test_projects_table_escape_sequences(cli, service):
    lines = coloured_projects(cli, service).raw.splitlines()
    dim = lambda text: "\x1b[2m" + text + "\x1b[0m"
    assert lines[0] == dim("NAME") + " " * 8 + dim("STATUS") + " " * 9 + dim("URL") + " " * 26 + dim("UPDATED")
    assert lines[1].startswith("\x1b[1mshop\x1b[0m" + " " * 8 + "\x1b[32m● Ready\x1b[0m" + " " * 8 + "https://")
    assert lines[2].endswith("https://                     \x1b[2m\x1b[0m")


def test_no_projects_names_the_default_address(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/projects", body="null")
    r = cli.run("projects")
    assert (r.code, r.out) == (0, "No projects yet. Import a repository at https://brontavel.app/new\n")


def test_failed_listing_prints_no_half_table(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/projects", body='[{"slug": "a"}, {"slug": 7}]')
    r = cli.run("projects")
    assert r.code == 1 and r.out == "" and r.err.count("\n") == 1


def test_deployments_of_every_project(cli, service):
    cli.sign_in()
    link(cli.cwd, "shop")  # a link alone doesn't narrow the list
    service.on("GET", "/v1/deployments", json_body=[
        deployment("a1", projectSlug="shop", commitMessage="line one\nline two"),
        deployment("b2", "building", projectSlug="blog", branch="", commitSha="abc", commitMessage="x" * 41,
                   target="preview", createdAt=when(hours=49)),
        deployment("c3", "weird", projectSlug="shop", branch="", commitSha="", commitMessage=""),
    ])
    r = cli.run("deployments")
    # The widest COMMIT cell is " abc " and 40 characters of message: 45, plus 3.
    assert r.out == (
        "ID   PROJECT   STATUS       TARGET       " + "COMMIT".ljust(48) + "CREATED\n"
        "a1   shop      ● Ready      production   " + "main 0123456 line one line two".ljust(48) + "3h ago\n"
        "b2   blog      ◐ Building   preview      " + (" abc " + "x" * 39 + "…").ljust(48) + "2d ago\n"
        "c3   shop      weird        production   " + "  ".ljust(48) + "3h ago\n")


def test_all_wins_over_a_name(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/deployments", json_body=[])
    r = cli.run("deployments", "shop", "--all")
    assert (r.code, r.out) == (0, "No deployments yet.\n")
    assert [q.path for q in service.sent()] == ["/v1/deployments"]


@pytest.mark.parametrize("columns,rows", [
    (60, ["ID   PROJECT         STATUS    TARGET       COMMIT   CREATED",
          "a1   storefront-e…   ● Ready   production   main …   3h ago"]),
    (70, ["ID   PROJECT             STATUS    TARGET       COMMIT         CREATED",
          "a1   storefront-europe   ● Ready   production   main 012345…   3h ago"]),
    (83, ["ID   PROJECT             STATUS    TARGET       COMMIT                      CREATED",
          "a1   storefront-europe   ● Ready   production   main 0123456 Fix the cart   3h ago"]),
])
def test_deployments_fit_a_narrow_terminal(cli, service, columns, rows):
    cli.sign_in()
    service.on("GET", "/v1/deployments", json_body=[deployment("a1", projectSlug="storefront-europe")])
    code, screen = cli.run_pty("deployments", "--all", columns=columns)
    assert code == 0 and screen.rows == rows


def test_deployments_in_a_github_working_copy_fill_the_project(cli, service):
    cli.sign_in()
    make_repo(cli.cwd, "git@github.com:acme/shop.git")
    service.on("GET", "/v1/projects", json_body=[{"slug": "shop", "repo": "acme/shop"}])
    service.on("GET", "/v1/projects/shop/deployments", json_body=[deployment("a1", projectSlug="ignored")])
    r = cli.run("deployments")
    assert r.out.splitlines()[1].split()[:2] == ["a1", "shop"]


def test_deployments_of_a_named_project(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/projects/shop", json_body={"slug": "shop"})
    service.on("GET", "/v1/projects/shop/deployments", json_body=[])
    assert cli.run("deployments", "-p", "shop").out == "No deployments yet.\n"


def test_listing_without_colour_has_no_control_sequences(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/projects", json_body=projects())
    assert not re.search(r"[\x00-\x08\x0b-\x1f]", cli.run("ls").out)


@pytest.mark.parametrize("args", [["projects"], ["deployments", "--all"], ["env", "ls", "shop"], ["--version"]])
def test_output_that_cannot_be_written_fails_the_run(cli, service, args):
    cli.sign_in()
    service.on("GET", "/v1/projects", json_body=projects())
    service.on("GET", "/v1/deployments", json_body=[deployment("a1", projectSlug="shop")])
    service.on("GET", "/v1/projects/shop", json_body={"slug": "shop"})
    service.on("GET", "/v1/projects/shop/env", json_body=[{"key": "A", "value": "1", "production": True}])
    with open("/dev/full", "wb") as full:
        r = cli.run(*args, stdout=full)
    assert (r.code, r.err) == (1, "Error: couldn't write the output\n")
