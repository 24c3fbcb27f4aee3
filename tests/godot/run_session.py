#!/usr/bin/env python3
"""Plays the engine test project's session against a dev server started with --busy, in the
engine or through engine-host, and holds the lines it prints against the expected file.

Starts the dev server on a free port, then either runs the project in the engine with
run_project.sh (which also refuses unexpected engine errors) or runs session.script through
engine-host with the server's address filled in. Passes when the run exits 0 and the lines from
"--- session ---" to "--- end ---" equal the expected file, and the server logged the player leaving: the node left
the tree at the end, which must send the disconnect (a timeout would take 15 s, long after the
server is stopped).
"""

import argparse
import difflib
import subprocess
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # leaves the source tree as it is
sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from dev_server_process import running_dev_server  # noqa: E402

RUN_SECONDS = 150
PLAYER = "Session Walker"


def in_engine(args: argparse.Namespace, address: str) -> tuple[int, str]:
    command = ["sh", str(args.run_project), str(args.problems), str(args.project),
               str(args.addon), str(args.work), args.godot, "--headless", "--",
               "--session", "--server", address]
    run = subprocess.run(command, capture_output=True, text=True, timeout=RUN_SECONDS)
    print(run.stdout, end="")
    log = Path(f"{args.work}.log")
    return run.returncode, log.read_text() if log.exists() else ""


def through_host(args: argparse.Namespace, address: str) -> tuple[int, str]:
    args.work.mkdir(parents=True, exist_ok=True)
    script = args.work / "session.script"
    script.write_text(args.script.read_text().replace("ADDRESS", address))
    command = [*args.runner, args.engine_host, args.gdextension, "--interface", args.interface,
               "--script", str(script)]
    run = subprocess.run(command, capture_output=True, text=True, timeout=RUN_SECONDS)
    print(run.stderr, end="", file=sys.stderr)
    return run.returncode, run.stdout


def session_lines(output: str) -> list[str]:
    lines = output.splitlines()
    if "--- session ---" not in lines or "--- end ---" not in lines:
        return lines
    return lines[lines.index("--- session ---"):lines.index("--- end ---") + 1]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--dev-server", required=True)
    parser.add_argument("--expected", required=True, type=Path)
    parser.add_argument("--work", required=True, type=Path)
    parser.add_argument("--godot")
    parser.add_argument("--run-project", type=Path)
    parser.add_argument("--problems", type=Path)
    parser.add_argument("--project", type=Path)
    parser.add_argument("--addon", type=Path)
    parser.add_argument("--engine-host")
    parser.add_argument("--runner", nargs="+", default=[],
                        help="what runs engine-host, such as Wine for a Windows build")
    parser.add_argument("--gdextension")
    parser.add_argument("--script", type=Path)
    parser.add_argument("--interface", default="4.2", choices=["4.2", "newest"])
    args = parser.parse_args()

    server_log: list[str] = []
    with running_dev_server(args.dev_server, "--busy", log=server_log) as address:
        status, output = in_engine(args, address) if args.godot else through_host(args, address)
    expected = args.expected.read_text().splitlines()
    actual = session_lines(output)
    failed = False
    if actual != expected:
        print("FAIL: the session's lines differ from " + str(args.expected))
        print("\n".join(difflib.unified_diff(expected, actual, "expected", "actual",
                                             lineterm="")))
        failed = True
    if not any(line.startswith(f"left: {PLAYER} ") for line in server_log):
        print(f"FAIL: the server did not log {PLAYER} leaving; its log:")
        print("\n".join(server_log))
        failed = True
    if status != 0:
        print(f"FAIL: the run exited with {status}")
        print(output)
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
