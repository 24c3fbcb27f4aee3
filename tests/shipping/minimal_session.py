#!/usr/bin/env python3
"""Plays the engine tests' session on a bare Linux system, as a player's machine would run it.

Writes a fresh Godot project (project.godot, a scene running the session script, the extension
list) into WORK, puts the addon in as a game gets it (unzipped from the package when one is
given, else copied from the build's addon folder), and has tests/godot/run_session.py play the
session in ENGINE inside a minimal Debian system (scripts/minimal_system.sh) against a dev server
outside, on loopback. The system holds only the engine, the project and the addon. Exits 77 with
one line when no such system can be had here.
"""

import argparse
import os
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
ENGINE_TESTS = SOURCE / "tests" / "godot"
ADDON = "addons/client_ext/"
SKIP = 77
ENGINE_SECONDS = 140  # run_session.py waits 150

PROJECT_GODOT = """\
config_version=5

[application]

config/name="client_ext in a fresh project"
run/main_scene="res://session.tscn"
config/features=PackedStringArray("4.2")
"""

SESSION_SCENE = """\
[gd_scene load_steps=2 format=3]

[ext_resource type="Script" path="res://session.gd" id="1_session"]

[node name="Session" type="Node"]
script = ExtResource("1_session")
"""


def write_project(project: Path) -> None:
    project.mkdir(parents=True)
    (project / "project.godot").write_text(PROJECT_GODOT)
    (project / "session.tscn").write_text(SESSION_SCENE)
    for script in ["session.gd", "shapes.gd", "scripted_client.gd"]:
        shutil.copy(ENGINE_TESTS / "project" / script, project / script)
    # The editor writes these when it imports a project; a runtime that is given none loads no
    # extension, and says so about a missing class cache.
    (project / ".godot").mkdir()
    (project / ".godot" / "extension_list.cfg").write_text(
        "res://addons/client_ext/client_ext.gdextension\n")
    (project / ".godot" / "global_script_class_cache.cfg").write_text(
        "list=Array[Dictionary]([])\n")


def unpack(package: Path, into: Path) -> Path:
    """The addon folder out of the package, which must hold that folder and nothing else."""
    with zipfile.ZipFile(package) as archive:
        strays = [name for name in archive.namelist()
                  if not name.startswith(ADDON) and not (name.endswith("/") and
                                                         ADDON.startswith(name))]
        if strays:
            sys.exit(f"FAIL: {package} holds more than {ADDON}: {' '.join(strays)}")
        archive.extractall(into)
    return into / ADDON


def release_in_debug_engine(addon: Path, into: Path) -> Path:
    """A copy of the addon whose debug entry names the release library. The engines here are
    debug builds (a release template refuses --path), so only this way does one load it."""
    copy = into / addon.name
    shutil.copytree(addon, copy)
    config = copy / "client_ext.gdextension"
    lines = config.read_text().splitlines()
    release = next(line.split("=", 1)[1] for line in lines
                   if line.startswith("linux.release.x86_64"))
    config.write_text("\n".join(f"linux.debug.x86_64 ={release}"
                                if line.startswith("linux.debug.x86_64") else line
                                for line in lines) + "\n")
    return copy


def engine_wrapper(work: Path, system: list[str], engine: str) -> Path:
    """An engine command for run_project.sh that runs the engine inside the minimal system."""
    wrapper = work / "engine.sh"
    # The engine itself is stopped before run_session.py gives up waiting on it, so that no
    # engine outlives the test.
    words = " ".join(f"'{w}'" for w in ["timeout", "-k", "5", str(ENGINE_SECONDS), "bash",
                                        str(SOURCE / "scripts" / "minimal_system.sh"), *system,
                                        "--bind", str(work), "--", engine])
    wrapper.write_text(f"#!/bin/sh\nexec {words} \"$@\"\n")
    wrapper.chmod(0o755)
    return wrapper


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--suite", required=True, help="the Debian release of the system")
    parser.add_argument("--engine", required=True, help="the engine's path inside the system")
    parser.add_argument("--engine-package", help="a Debian package that brings the engine")
    parser.add_argument("--copy-engine", action="store_true",
                        help="the engine is this machine's: copy it into the system's view")
    parser.add_argument("--dev-server", required=True)
    parser.add_argument("--addon", required=True, type=Path, help="the build's addon folder")
    parser.add_argument("--package", type=Path, default=os.environ.get("CLIENT_EXT_PACKAGE") or None,
                        help="the package zip, to test it instead (default: $CLIENT_EXT_PACKAGE)")
    parser.add_argument("--work", required=True, type=Path)
    args = parser.parse_args()

    system = [args.suite]
    if args.engine_package:
        system += ["--package", args.engine_package]
    probe = subprocess.run(["bash", str(SOURCE / "scripts" / "minimal_system.sh"), *system],
                           capture_output=True, text=True)
    if probe.returncode != 0:
        print(probe.stderr.strip().splitlines()[-1] if probe.stderr.strip() else
              f"the minimal {args.suite} system could not be made")
        return SKIP if probe.returncode == SKIP else 1

    work = args.work.resolve()
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    write_project(work / "project")
    addons = {"the build's addon": args.addon}
    if args.package:
        addon = unpack(args.package, work / "unzipped")
        addons = {"the addon unzipped": addon,
                  "its release library": release_in_debug_engine(addon, work / "release")}
    engine = args.engine
    if args.copy_engine:  # into the work folder, which the system sees, and nothing beside it
        (work / "engine").mkdir()
        engine = shutil.copy(Path(engine).resolve(), work / "engine")
    wrapper = engine_wrapper(work, system, engine)
    failed = []
    for run, (what, addon) in enumerate(addons.items()):
        print(f"=== the session in {engine} on a minimal {args.suite}: {what} ({addon})",
              flush=True)
        status = subprocess.run([
            sys.executable, str(ENGINE_TESTS / "run_session.py"), "--dev-server", args.dev_server,
            "--expected", str(ENGINE_TESTS / "session.expected"), "--work", str(work / f"run{run}"),
            "--godot", str(wrapper), "--run-project", str(ENGINE_TESTS / "run_project.sh"),
            "--problems", str(ENGINE_TESTS / "session_run.expected"),
            "--project", str(work / "project"), "--addon", str(addon)]).returncode
        if status != 0:
            failed.append(what)
    if failed:
        print("FAIL: " + ", ".join(failed))
    return 1 if failed else 0

if __name__ == "__main__":
    sys.exit(main())
