#!/usr/bin/env python3
"""Plays the demo's scripted session headless against a dev server and checks how it ended.

Copies the demo project with the built addon into a folder of the build, starts the dev server on
a free port, runs the engine on the project for a few seconds (first trying the login screen's
Cancel and Try again), and passes when the engine exits 0, its summary says it played (it got
into the game, walked, and stayed connected) and the engine printed no error or warning. The engine runs with its local debugger (-d), which prints the
scripts' GDScript warnings as the editor lists them; with no input to read, it ends the run at the
first script error.
"""

import argparse
import re
import shutil
import subprocess
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # leaves the source tree as it is
sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from dev_server_process import running_dev_server  # noqa: E402


def copy_project(demo: Path, addon: Path, project: Path) -> None:
    """The demo as committed (no editor caches, no stale addon) plus the addon of this build."""
    shutil.rmtree(project, ignore_errors=True)
    shutil.copytree(demo, project, ignore=shutil.ignore_patterns("addons", ".godot"))
    (project / ".godot").mkdir()
    for name in ("extension_list.cfg", "global_script_class_cache.cfg", "uid_cache.bin"):
        shutil.copy(demo / ".godot" / name, project / ".godot" / name)
    shutil.copytree(addon, project / "addons" / "client_ext")


def play(godot: str, project: Path, address: str, seconds: int) -> subprocess.CompletedProcess:
    command = [godot, "--headless", "-d", "--path", str(project), "--", "--server", address,
               "--name", "DemoTest", "--seconds", str(seconds), "--login-trials", "yes"]
    return subprocess.run(command, capture_output=True, text=True, timeout=seconds + 90,
                          stdin=subprocess.DEVNULL)


# What the engine prints of its own: errors, warnings (a script's, the engine's, push_warning's)
# and the local debugger stopping at a script error.
ENGINE_REPORT = re.compile(r"^(?:(?:SCRIPT |USER )?(?:ERROR|WARNING):|Debugger Break).*$", re.MULTILINE)


def check(run: subprocess.CompletedProcess) -> list[str]:
    """What is wrong with the run, if anything."""
    out = run.stdout
    problems = []
    if run.returncode != 0:
        problems.append(f"the engine exited with {run.returncode}")
    if "--- summary ---" not in out or "result: played" not in out:
        problems.append("no summary saying the session played")
    walked = re.search(r"^walked (\d+) units", out, re.MULTILINE)
    if not walked or int(walked.group(1)) == 0:
        problems.append("the player did not walk")
    if not re.search(r"^\[ *[\d.]+\] in the game as player \d+", out, re.MULTILINE):
        problems.append("no line saying it got into the game")
    for report in ENGINE_REPORT.findall(run.stdout + "\n" + run.stderr):
        problems.append(f"the engine reported: {report}")
    return problems


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--godot", required=True)
    parser.add_argument("--dev-server", required=True)
    parser.add_argument("--demo", required=True, type=Path)
    parser.add_argument("--addon", required=True, type=Path)
    parser.add_argument("--project", required=True, type=Path)
    parser.add_argument("--seconds", type=int, default=12)
    args = parser.parse_args()

    copy_project(args.demo, args.addon, args.project)
    with running_dev_server(args.dev_server) as address:
        run = play(args.godot, args.project, address, args.seconds)
    print(run.stdout)
    print(run.stderr, file=sys.stderr)
    problems = check(run)
    for problem in problems:
        print(f"FAIL: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
