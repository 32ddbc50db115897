"""--json on the listings, env ls and whoami: one document a JSON reader takes, fields as the service names them."""
import json
from datetime import datetime, timedelta, timezone

from test_listings import deployment, projects, when

DEPLOYMENT_FIELDS = {"id", "shortId", "target", "status", "branch", "commitSha", "commitMessage", "createdAt",
                     "durationMs", "url", "errorMessage", "projectSlug"}


def parsed(rfc3339):
    return datetime.fromisoformat(rfc3339.replace("Z", "+00:00"))


def run_json(cli, *args):
    r = cli.run(*args, "--json")
    assert (r.code, r.err) == (0, ""), r
    return json.loads(r.out)


def test_projects(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/projects", json_body=projects())
    doc = run_json(cli, "projects")
    assert [p["slug"] for p in doc] == ["shop", "blog-site", "x"]
    assert set(doc[0]) == {"slug", "repo", "framework", "outputType", "productionBranch", "productionUrl",
                           "rootDirectory", "live", "latestDeployment"}
    # Full addresses, as the tables print them; none stays empty.
    assert [p["productionUrl"] for p in doc] == ["https://shop.brontavel.app", "", "https://x.app"]
    assert set(doc[0]["latestDeployment"]) == DEPLOYMENT_FIELDS
    assert doc[0]["latestDeployment"]["status"] == "ready"  # the service's word, not "● Ready"
    created = doc[0]["latestDeployment"]["createdAt"]
    assert created.endswith("Z") and abs(parsed(created) - datetime.now(timezone.utc)) < timedelta(minutes=6)
    assert doc[1]["latestDeployment"] is None
    assert doc[2]["latestDeployment"]["status"] == "paused"


def test_empty_projects_is_an_empty_array(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/projects", body="null")
    assert run_json(cli, "projects") == []


def test_deployments_newest_first_with_a_limit(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/deployments", json_body=[
        deployment("a1", createdAt="2024-05-01T10:00:00Z", projectSlug="shop", durationMs=41999,
                   url="shop-a1.brontavel.app"),
        deployment("b2", status="error", createdAt="2024-05-03T10:00:00.5+02:00", errorMessage="boom"),
        deployment("c3", status="building", createdAt="2024-05-02T10:00:00Z"),
    ])
    doc = run_json(cli, "deployments", "--all", "--limit", "2")
    assert [d["shortId"] for d in doc] == ["b2", "c3"]
    assert set(doc[0]) == DEPLOYMENT_FIELDS
    assert (doc[0]["status"], doc[0]["createdAt"], doc[0]["errorMessage"], doc[0]["durationMs"]) == \
        ("error", "2024-05-03T08:00:00.5Z", "boom", None)
    full = run_json(cli, "deployments", "--all")
    assert [(d["shortId"], d["projectSlug"], d["durationMs"], d["url"]) for d in full][0] == \
        ("a1", "shop", 41999, "https://shop-a1.brontavel.app")
    assert full[1]["url"] == ""
    assert len(full) == 3


def test_deployments_limit_on_the_table(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/deployments",
               json_body=[deployment("a1", createdAt=when(hours=1)), deployment("b2", createdAt=when(hours=5))])
    r = cli.run("deployments", "--all", "--limit", "1")
    assert r.code == 0 and r.out.splitlines()[1].startswith("a1 ") and len(r.out.splitlines()) == 2
    for bad in ("some", "-1"):
        r = cli.run("deployments", "--limit", bad)
        assert (r.code, r.out, r.err) == (1, "", f'Error: invalid argument "{bad}" for "--limit" flag: expected a '
                                                 "whole number, such as 10\n")
    # 0 is no "everything": it is refused before anything is asked.
    r = cli.run("deployments", "--all", "--limit", "0", "--json")
    assert (r.code, r.out, r.err) == (1, "", 'Error: invalid argument "0" for "--limit" flag: expected a whole '
                                             "number from 1 up, such as 10\n")
    assert len(service.sent("GET", "/v1/deployments")) == 1


def test_env_ls_value_is_null_unless_revealed(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/projects/shop", json_body={"slug": "shop"})
    long_value = "x" * 80 + "\nsecond line"
    service.on("GET", "/v1/projects/shop/env", json_body=[
        {"key": "API_URL", "value": long_value, "production": True, "preview": False}])
    hidden = run_json(cli, "env", "ls", "shop")
    assert hidden == [{"key": "API_URL", "value": None, "production": True, "preview": False}]
    shown = run_json(cli, "env", "ls", "shop", "--reveal")
    assert shown[0]["value"] == long_value


def test_whoami(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/me", json_body={"login": "alice", "name": "Alice A.", "plan": "pro"})
    assert run_json(cli, "whoami") == {"login": "alice", "name": "Alice A."}


def test_errors_stay_one_line(cli, service):
    r = cli.run("whoami", "--json")
    assert (r.code, r.out, r.err) == (1, "", "Error: not signed in. Run: brontavel login\n")
    cli.sign_in()
    service.on("GET", "/v1/projects", body='[{"slug": 7}]')
    r = cli.run("projects", "--json")
    assert r.code == 1 and r.out == "" and r.err.count("\n") == 1 and r.err.startswith("Error: ")
