"""The command tree: help, version, aliases, parser errors, colour and completion."""
import re
import subprocess
from pathlib import Path

import pytest

import terminal
from fake_service import answer
from platform_support import PLATFORM

COMMANDS = ["completion", "deploy", "deployments", "env", "help", "login", "logout", "logs", "open", "pause",
            "projects", "resume", "whoami"]


def test_no_arguments_prints_root_help(cli):
    r = cli.run()
    assert r.code == 0 and r.err == ""
    assert r.out.startswith("Deploy and manage your Brontavel projects\n\nUsage:\n  brontavel [command]\n")
    listed = [line.split()[0] for line in r.out.split("Available Commands:\n")[1].split("\n\n")[0].splitlines()]
    assert listed == COMMANDS
    assert "  -v, --version   version for brontavel\n" in r.out


def declared_version():
    """The version as src/base/version.hpp declares it."""
    header = (Path(__file__).resolve().parents[2] / "src" / "base" / "version.hpp").read_text()
    return re.search(r'version = "([^"]+)"', header).group(1)


@pytest.mark.parametrize("flag", ["--version", "-v"])
def test_version(cli, flag):
    assert cli.run(flag).out == f"brontavel version {declared_version()}\n"


@pytest.mark.parametrize("args", [["env"], ["env", "bogus"], ["env", "--help"], ["help", "env"]])
def test_env_group_prints_its_help(cli, args):
    r = cli.run(*args)
    assert r.code == 0 and r.err == ""
    assert r.out.startswith("Variables are used by the build and by the running app. Changes apply from the next "
                            "deployment.\n\nUsage:\n  brontavel env [command]\n")
    for sub in ["add", "ls", "pull", "rm"]:
        assert f"\n  {sub} " in r.out


@pytest.mark.parametrize("alias,name", [(["ls"], "projects"), (["env", "list"], "ls [project]"),
                                        (["env", "remove"], "rm NAME")])
def test_aliases_reach_their_command(cli, alias, name):
    r = cli.run(*alias, "--help")
    assert r.code == 0
    assert f"Usage:\n  brontavel {' '.join(alias[:-1] + [name])}" in r.out


def test_help_command_matches_help_flag(cli):
    assert cli.run("help", "deploy").out == cli.run("deploy", "--help").out == cli.run("deploy", "-h").out


def test_deploy_help_is_complete(cli):
    out = cli.run("deploy", "--help").out
    assert "Examples:\n  brontavel deploy                    # deploy this folder" in out
    assert "  -m, --message string   describe this deployment (default: the last Git commit, if any)\n" in out
    assert "  -p, --project string   project name (default: the project of this directory's repo)\n" in out
    assert "      --no-wait          start the deployment and return without waiting\n" in out


def test_flag_defaults_show_in_help(cli):
    assert "      --since duration      how far back to start, up to 24h (default 1h0m0s)\n" in cli.run("logs", "-h").out
    assert "      --preview          use in preview deployments (default true)\n" in cli.run("env", "add", "-h").out


@pytest.mark.parametrize("args,error", [
    (["whoami", "extra"], 'unknown command "extra" for "brontavel whoami"'),
    (["deploy", "a", "b"], "accepts at most 1 arg(s), received 2"),
    (["env", "add"], "accepts between 1 and 2 arg(s), received 0"),
    (["env", "rm", "a", "b"], "accepts 1 arg(s), received 2"),
    (["deplyo"], 'unknown command "deplyo" for "brontavel"\n\nDid you mean this?\n\tdeploy\n'),
    (["lo"], 'unknown command "lo" for "brontavel"\n\nDid you mean this?\n\tlogin\n\tlogout\n\tlogs\n'),
    (["zzzzzz"], 'unknown command "zzzzzz" for "brontavel"'),
    (["-v", "deploy"], "unknown shorthand flag: 'v' in -v"),
    (["deploy", "-5"], "unknown shorthand flag: '5' in -5"),
    (["deploy", "--foo", "--since", "5x"], "unknown flag: --foo"),
    (["deploy", "--nowait"], "unknown flag: --nowait\n\nDid you mean this?\n\t--no-wait\n"),
    (["logs", "--folow"], "unknown flag: --folow\n\nDid you mean this?\n\t--follow\n"),
    (["deployments", "--pro", "x"], "unknown flag: --pro\n\nDid you mean this?\n\t--project\n"),
    (["logs", "--since", "5x"],
     'invalid argument "5x" for "--since" flag: invalid duration "5x" (use a number and a unit, such as 90s, 30m or 6h)'),
    (["deploy", "--new"], "flag needs an argument: --new"),
    (["deploy", "-m"], "flag needs an argument: 'm' in -m"),
    (["deploy", "--preview=maybe"], 'invalid argument "maybe" for "--preview" flag: expected true or false'),
    (["deployments", "-a=x"], 'invalid argument "x" for "-a, --all" flag: expected true or false'),
    (["login", "--with-token=1", "-x"], "unknown shorthand flag: 'x' in -x"),
])
def test_parser_errors_are_one_error_line(cli, args, error):
    r = cli.run(*args)
    assert (r.code, r.out, r.err) == (1, "", f"Error: {error}\n")


@pytest.mark.parametrize("env,colored", [
    ({}, False),
    ({"FORCE_COLOR": "1"}, True),
    ({"FORCE_COLOR": "true"}, True),
    ({"CLICOLOR_FORCE": "1"}, True),
    ({"FORCE_COLOR": "0"}, False),
    ({"FORCE_COLOR": "false", "CLICOLOR_FORCE": "0"}, False),
    ({"FORCE_COLOR": "1", "NO_COLOR": "1"}, False),
])
def test_colour_forced_off_a_terminal(cli, env, colored):
    r = cli.run("whoami", "extra", env={"NO_COLOR": None, **env})
    assert r.code == 1 and r.out == ""
    assert r.err == ("\x1b[31mError: \x1b[0m" if colored else "Error: ") + 'unknown command "extra" for "brontavel whoami"\n'


def test_help_for_unknown_topic(cli):
    r = cli.run("help", "nope")
    assert r.code == 0 and r.out.startswith("Unknown help topic [`nope`]\n")


@pytest.mark.parametrize("env,colored", [
    ({}, True),
    ({"NO_COLOR": ""}, True),
    ({"NO_COLOR": "1"}, False),
    ({"TERM": "dumb"}, False),
    ({"TERM": ""}, False),
    ({"TERM": "dumb", "FORCE_COLOR": "1"}, True),
    ({"NO_COLOR": "1", "CLICOLOR_FORCE": "1"}, False),
])
def test_error_prefix_is_red_only_with_colour(cli, env, colored):
    env = {"NO_COLOR": None, "TERM": "xterm", **env}
    code, screen = cli.run_pty("whoami", "extra", env=env)
    assert code == 1
    assert screen.rows == ['Error: unknown command "extra" for "brontavel whoami"']
    assert screen.colour("Error: ") == ("red" if colored else "default")
    assert screen.colour('unknown command "extra"') == "default"


def test_redirected_output_has_no_colour(cli):
    r = cli.run("whoami", "extra", env={"NO_COLOR": None, "TERM": "xterm"})
    assert r.err == 'Error: unknown command "extra" for "brontavel whoami"\n'


def complete_in_bash(cli, line):
    """Sources the bash script and asks it to complete line (the cursor at its end)."""
    script = cli.run("completion", "bash").out
    words = line.split(" ")
    program = f"""
{script}
COMP_WORDS=({' '.join(repr(w) for w in words)})
COMP_CWORD={len(words) - 1}
_brontavel_complete
printf '%s\\n' "${{COMPREPLY[@]}}"
"""
    bindir = cli.root / "pathbin"
    bindir.mkdir(exist_ok=True)
    if not (bindir / "brontavel").exists():
        PLATFORM.install_command(bindir)
    env = cli.environment({"PATH": f"{bindir}:/usr/bin:/bin"})
    out = subprocess.run(["bash", "-c", program], capture_output=True, env=env, text=True, timeout=20).stdout
    return [w for w in out.splitlines() if w]


@pytest.mark.parametrize("line,expected", [
    ("brontavel de", ["deploy", "deployments"]),
    ("brontavel env ", ["ls", "add", "rm", "pull"]),
    ("brontavel env p", ["pull"]),
    ("brontavel deploy --pr", ["--preview", "--project"]),
    ("brontavel --ve", ["--version"]),
    ("brontavel logs --since 1h --f", ["--follow"]),
    ("brontavel deploy --new ", []),
])
def test_bash_completion_completes_commands_and_flags(cli, line, expected):
    assert sorted(complete_in_bash(cli, line)) == sorted(expected)


# PowerShell 7.3 and later pass an empty current word as an empty argument; earlier versions can't,
# and the script passes it as '""' there.
@pytest.mark.parametrize("empty_word", ["", '""'])
def test_powershell_completes_an_empty_current_word(cli, empty_word):
    r = cli.run("__complete", "env", empty_word)
    assert (r.code, r.out) == (0, "ls\tList variables (values hidden unless --reveal)\n"
                                  "add\tAdd or replace a variable; the value is read from standard input when not "
                                  "given\n"
                                  "rm\tDelete a variable\n"
                                  "pull\tWrite the variables to a .env file for local development (default "
                                  ".env.local)\n")


PROJECTS = [{"slug": "shop", "productionUrl": "shop.brontavel.app"}, {"slug": "site", "productionUrl": ""},
            {"slug": "blog"}, {"slug": "s$(touch x)", "productionUrl": "y"}, {"slug": "sx", "productionUrl": "\x1b[2J"}]


@pytest.mark.parametrize("words,out", [
    (["deploy", "s"], "shop\thttps://shop.brontavel.app\nsite\nsx\n"),
    (["open", ""], "shop\thttps://shop.brontavel.app\nsite\nblog\nsx\n"),
    (["pause", "b"], "blog\n"),
    (["resume", "--no-wait", "bl"], "blog\n"),
    (["deployments", "--all", "b"], "blog\n"),
    (["logs", "-p", "b"], "blog\n"),
    (["deploy", "shop", "-p", "b"], "blog\n"),
    (["env", "ls", "--project", "b"], "blog\n"),
    (["env", "ls", "--project=b"], "--project=blog\n"),
    (["deploy", "shop", "b"], ""),  # one project only
    (["deploy", "--dir", "b"], ""),  # a folder: the shell offers paths
    (["login", ""], ""),
])
def test_completion_offers_project_names(cli, service, words, out):
    cli.sign_in()
    service.on("GET", "/v1/projects", json_body=PROJECTS)
    r = cli.run("__complete", *words)
    assert (r.code, r.out, r.err) == (0, out, "")
    asks = 1 if out else 0
    assert len(service.sent("GET", "/v1/projects")) == asks


@pytest.mark.parametrize("trouble", ["signed out", "refused", "silent"])
def test_completion_without_an_answer_offers_nothing_and_says_nothing(cli, service, trouble):
    if trouble != "signed out":
        cli.sign_in()
    service.on("GET", "/v1/projects", answer(500, {"detail": "down"}) if trouble == "refused" else service.hold)
    r = cli.run("__complete", "deploy", "", timeout=10)
    assert (r.code, r.out, r.err) == (0, "", "")


@pytest.mark.parametrize("words,out", [
    (["help", "dep"], "deploy\tDeploy this folder, or the newest commit of a GitHub project\n"
                      "deployments\tList recent deployments\n"),
    (["help", "env", "p"], "pull\tWrite the variables to a .env file for local development (default .env.local)\n"),
    (["help", "completion", "z"], "zsh\tGenerate the autocompletion script for zsh\n"),
    (["help", "nothing", ""], ""),
])
def test_help_completes_command_names(cli, words, out):
    r = cli.run("__complete", *words)
    assert (r.code, r.out) == (0, out)


@pytest.mark.parametrize("shell", ["zsh", "fish", "powershell"])
def test_other_completion_scripts(cli, shell):
    r = cli.run("completion", shell)
    assert r.code == 0 and "brontavel __complete" in r.out


def test_completion_for_an_unknown_shell(cli):
    r = cli.run("completion", "tcsh")
    assert (r.code, r.out) == (1, "")
    assert r.err == 'Error: no completion script for "tcsh": choose bash, fish, powershell or zsh\n'
    alone = cli.run("completion")
    assert alone.code == 0 and "Available Commands:\n  bash " in alone.out


# How each shell loads the script: {script} is the script's file, {folder} the folder holding it.
LOADING = {
    "bash": (["bash", "--norc", "--noprofile", "-i"], "source {script}"),
    "zsh sourced before compinit": (["zsh", "-f", "-i"], "source {script}"),
    "zsh sourced after compinit": (["zsh", "-f", "-i"], "autoload -Uz compinit; compinit -u; source {script}"),
    "zsh from fpath": (["zsh", "-f", "-i"], "fpath=({folder} $fpath); autoload -Uz compinit; compinit -u"),
    "fish": (["fish", "--no-config", "-i"], "source {script}"),
}


def in_real_shell(cli, way, steps):
    """Loads the completion script the way named, then types steps (text to wait for, keys) after READY;
    returns the screen."""
    command, load = LOADING[way]
    shell = command[0]
    folder = cli.root / "completion"
    folder.mkdir()
    # zsh loads a function from $fpath by its file's name.
    script = folder / ("_brontavel" if shell == "zsh" else "brontavel." + shell)
    script.write_text(cli.run("completion", shell).out)
    bindir = cli.root / "pathbin"
    bindir.mkdir()
    PLATFORM.install_command(bindir)
    (cli.cwd / "site").mkdir()
    shell_tmp = cli.root / "shell-tmp"  # the program's own temporary folder must stay empty; fish writes here
    shell_tmp.mkdir()
    env = cli.environment({"PATH": f"{bindir}:/usr/bin:/bin", "TERM": "xterm", "TMPDIR": str(shell_tmp)})
    load = load.format(script=script, folder=folder)
    code, screen = terminal.run([f"/usr/bin/{shell}", *command[1:]], env, cli.cwd, answers=[
        # printf's output, not the echoed command line, says the shell is ready.
        ("", f"{load}; printf 'RE%sDY\\n' A\r"),
        *steps,
    ], timeout=30)
    assert "command not found" not in screen.text
    return screen


KILL_LINE = "\x15"


@PLATFORM.unix_shells
@pytest.mark.parametrize("way", LOADING)
def test_completion_in_the_real_shell(cli, way):
    in_real_shell(cli, way, [
        ("READY", "brontavel whoa\t"),
        ("brontavel whoami", f"{KILL_LINE}brontavel deploy --dir si\t"),
        ("--dir site/", f"{KILL_LINE}brontavel deploy --dir=si\t"),
        ("--dir=site/", f"{KILL_LINE}exit\r"),
    ])


@PLATFORM.unix_shells
@pytest.mark.parametrize("way", ["bash", "zsh sourced after compinit", "fish"])
def test_real_shells_complete_project_names_and_show_descriptions(cli, service, way):
    cli.sign_in()
    service.on("GET", "/v1/projects", json_body=[{"slug": "storefront"}, {"slug": "shop"}, {"slug": "blog"}])
    described = [] if way == "bash" else [
        ("brontavel help whoami", f"{KILL_LINE}brontavel lo\t"),
        # The first Tab fills in what login, logout and logs share; the second lists each with its description.
        ("brontavel log", "\t"),
    ]
    in_real_shell(cli, way, [
        ("READY", "brontavel deploy st\t"),
        ("brontavel deploy storefront", f"{KILL_LINE}brontavel help whoa\t"),
        *described,
        ("Show what a server app printed" if described else "brontavel help whoami", f"{KILL_LINE}exit\r"),
    ])
