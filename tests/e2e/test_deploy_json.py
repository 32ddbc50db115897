"""deploy --json: one object on standard output for a CI step, everything a person reads on standard error."""
import json

import pytest

from conftest import interrupt
from deploy_helpers import Upload, lines
from fake_service import answer
from test_deploy import GITHUB, linked, site  # noqa: F401 (fixture)


def result(**fields):
    return {"project": "shop", "id": "dep-1", "status": "ready", "target": "production", "url": "https://shop.app",
            "durationMs": 41999, "errorMessage": None, "dashboardUrl": "{api}/deployments/dep-1", **fields}


def expected(service, **fields):
    doc = result(**fields)
    doc["dashboardUrl"] = doc["dashboardUrl"].format(api=service.url)
    return json.dumps(doc, indent=2, ensure_ascii=False, sort_keys=True) + "\n"


def test_the_result_is_the_only_output(linked, service):
    Upload(service)
    r = linked.run("deploy", "--json")
    assert (r.code, r.out) == (0, expected(service)), r
    assert r.err == ("Packed 2 files, 1 KB\n"
                     "Detected: Astro 4 · Static site\n"
                     "Deploying shop Ship it\n"
                     f"Dashboard: {service.url}/deployments/dep-1\n"
                     "\n"
                     "10:00:00  Installing\n"
                     "10:00:01  Building\n"
                     "\n"
                     "✓ Live in 41s at https://shop.app\n")


@pytest.mark.parametrize("final,error", [
    ({"status": "error", "errorMessage": "npm run build exited with 1", "durationMs": 9000},
     "npm run build exited with 1"),
    ({"status": "canceled"}, "the deployment canceled"),
])
def test_a_failed_build_still_prints_the_result(linked, service, final, error):
    Upload(service, stream=[("lines", lines("boom"), 1), ("status", final, 2), ("end", "{}", 3)])
    r = linked.run("deploy", "--json")
    assert r.code == 1
    assert json.loads(r.out) == json.loads(expected(service, status=final["status"],
                                                    durationMs=final.get("durationMs"),
                                                    errorMessage=final.get("errorMessage")))
    assert r.err.endswith(f"10:00:00  boom\n\nError: {error}\n")


def test_no_wait_leaves_the_final_state_out(linked, service):
    Upload(service)
    r = linked.run("deploy", "--json", "--no-wait")
    assert (r.code, r.out) == (0, expected(service, status=None, durationMs=None)), r
    assert service.sent("GET", "/v1/deployments/dep-1/logs/stream") == []


def test_a_preview_gives_its_own_address(linked, service):
    Upload(service, deployment={"id": "dep-1", "target": "preview", "url": "shop-git-x.app"},
           stream=[("status", {"status": "ready", "target": "preview", "url": "shop-git-x.app"}, 1), ("end", "", 2)])
    r = linked.run("deploy", "--preview", "--json")
    assert (r.code, json.loads(r.out)["target"], json.loads(r.out)["url"]) == (0, "preview", "https://shop-git-x.app")


def test_a_github_project(cli, service):
    cli.sign_in()
    service.on("GET", "/v1/projects/storefront", json_body=GITHUB)
    service.on("POST", "/v1/projects/storefront/deployments",
               answer(200, {"id": "dep-7", "branch": "main", "commitSha": "abcdef0", "target": "production"}))
    service.on("GET", "/v1/deployments/dep-7/logs/stream",
               service.sse(("status", {"status": "ready", "durationMs": 1200}, 1), ("end", "", 2)))
    r = cli.run("deploy", "storefront", "--json")
    assert r.code == 0, r
    assert json.loads(r.out) == {"project": "storefront", "id": "dep-7", "status": "ready", "target": "production",
                                 "url": "https://storefront.app", "durationMs": 1200, "errorMessage": None,
                                 "dashboardUrl": f"{service.url}/deployments/dep-7"}
    assert r.err.startswith("Deploying storefront main · abcdef0")


def test_no_result_before_the_deployment_exists(linked, service):
    Upload(service, storage=[answer(500), answer(500), answer(500)])
    r = linked.run("deploy", "--json")
    assert (r.code, r.out) == (1, "")
    assert r.err.splitlines()[-1].startswith("Error: ")


def test_ctrl_c_prints_no_result(linked, service):
    Upload(service, stream=False)
    service.on("GET", "/v1/deployments/dep-1/logs/stream", service.hold)
    proc = linked.start("deploy", "--json")
    code, out, err, _ = interrupt(proc, ("GET", "/v1/deployments/dep-1/logs/stream"), service)
    assert (code, out) == (130, "")
    assert err.endswith("The build goes on. Follow it again with: brontavel logs shop --build -f\n")
