#!/usr/bin/env python3
"""Opens the test project in the Godot editor (headless) with the built addon and checks what
the editor shows: NetClient's own icon beside a NetClient node in the scene tree, and, where
the engine takes a class reference (4.3 and later), NetClient's page in the Help with the
class reference's texts. No run may print an error.

    run_editor_help.py --project P --addon A --work W --xml X (--minimal-system SCRIPT | --editor E)
                       [--runs N]

--minimal-system runs Debian's own editor (package godot) in a minimal sid system made by
SCRIPT; --editor runs the editor E directly. An editor before 4.3, which can neither take a class
reference from an extension nor open a Help page from a plugin, is checked for the icon and for
loading without an error only. Exits 77 when the minimal system cannot be made or entered."""

import argparse
import os
import re
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # leaves the source tree as it is
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                                "class-reference"))
import class_reference  # noqa: E402

SKIP = 77
# What the editor prints of its surroundings in a minimal system: it has no CA certificates.
ALLOWED_ERRORS = [re.compile(r"^ERROR: Cannot open X509CertificateMbedTLS file ")]
LIBRARY_DIRS = ("usr/lib/x86_64-linux-gnu", "lib/x86_64-linux-gnu", "usr/lib", "lib")
# Methods whose first sentence the Help page must show.
SAMPLE_METHODS = ("connect_to_server", "drink_potion", "get_monsters", "take_events")


def prepare(args):
    shutil.rmtree(args.work, ignore_errors=True)
    shutil.copytree(args.project, args.work)
    shutil.copytree(args.addon, os.path.join(args.work, "addons", os.path.basename(args.addon)))
    os.makedirs(os.path.join(args.work, ".home"))


def system_root(script):
    run = subprocess.run(["bash", script, "sid", "--package", "godot"], capture_output=True,
                         text=True)
    if run.returncode == SKIP:
        print(run.stderr.strip() or "the minimal sid system cannot be made")
        sys.exit(SKIP)
    if run.returncode != 0:
        print(run.stderr)
        sys.exit(1)
    return run.stdout.strip()


def copy_missing_libraries(addon, root, into):
    """Copies the libraries the addon's library needs that the minimal system lacks, so that
    the editor can load it there; returns how many."""
    os.makedirs(into, exist_ok=True)
    copied = 0
    for library in os.listdir(os.path.join(addon, "bin")):
        ldd = subprocess.run(["ldd", os.path.join(addon, "bin", library)], capture_output=True,
                             text=True).stdout
        for name, path in re.findall(r"^\s*(\S+) => (/\S+)", ldd, re.M):
            if not any(os.path.exists(os.path.join(root, d, name)) for d in LIBRARY_DIRS):
                shutil.copy(path, os.path.join(into, name))
                copied += 1
    return copied


def editor_command(args):
    home = os.path.join(args.work, ".home")
    env = [f"XDG_CONFIG_HOME={home}/config", f"XDG_DATA_HOME={home}/data",
           f"XDG_CACHE_HOME={home}/cache"]
    editor = ["--headless", "--editor", "--path", args.work]
    if args.editor:
        return ["env"] + env + [args.editor] + editor
    root = system_root(args.minimal_system)
    libraries = os.path.join(args.work, ".libraries")
    if copy_missing_libraries(args.addon, root, libraries):
        env.append(f"LD_LIBRARY_PATH={libraries}")
    return (["bash", args.minimal_system, "sid", "--package", "godot", "--bind", args.work, "--"]
            + ["env"] + env + ["godot"] + editor)


def run_editor(command, log_path):
    with open(log_path, "w") as log:
        status = subprocess.run(command, stdout=log, stderr=subprocess.STDOUT, timeout=600)
    if status.returncode == SKIP and not os.path.isabs(command[0]):
        print("the minimal sid system cannot be entered")
        sys.exit(SKIP)
    with open(log_path, errors="replace") as log:
        return status.returncode, log.read()


def read_probe(work):
    path = os.path.join(work, "probe_output.txt")
    if not os.path.exists(path):
        return None, None, ""
    with open(path, encoding="utf-8") as probe:
        head, _, text = probe.read().partition("--- help text\n")
    fields = dict(line.split(": ", 1) for line in head.splitlines() if ": " in line)
    os.remove(path)
    return fields.get("icon"), fields.get("help"), text


def squeeze(text):
    return " ".join(text.split())


def first_sentence(text):
    return re.split(r"(?<=\.)\s", text.split("\n")[0], maxsplit=1)[0]


def expected_texts(xml):
    reference = class_reference.load(xml)
    methods = {m.name: m for m in reference.methods}
    texts = [reference.brief, first_sentence(reference.description)]
    texts += [first_sentence(methods[name].description) for name in SAMPLE_METHODS]
    return [squeeze(class_reference.to_plain(text)) for text in texts]


def problems(log):
    bad = []
    for line in log.splitlines():
        if re.match(r"^(ERROR|SCRIPT ERROR)", line) and not any(
                p.match(line) for p in ALLOWED_ERRORS):
            bad.append(line)
        elif line.startswith("WARNING") and ("client_ext" in line or "NetClient" in line):
            bad.append(line)
    return bad


def main():
    parser = argparse.ArgumentParser()
    for name in ("--project", "--addon", "--work", "--xml"):
        parser.add_argument(name, required=True)
    engine = parser.add_mutually_exclusive_group(required=True)
    engine.add_argument("--minimal-system")
    engine.add_argument("--editor")
    # An editor without a cache of its own class reference builds one on its first start and,
    # in 4.6.3, drops an extension's that arrived meanwhile; from the second start on the Help
    # shows it.
    parser.add_argument("--runs", type=int, default=1)
    args = parser.parse_args()
    args.work = os.path.abspath(args.work)
    prepare(args)
    command = editor_command(args)
    faults = []
    for run in range(1, args.runs + 1):
        status, log = run_editor(command, f"{args.work}.run{run}.log")
        icon, help_state, text = read_probe(args.work)
        faults += [f"run {run}: {line}" for line in problems(log)]
        if status != 0 or icon is None:
            faults.append(f"run {run}: the editor exited with {status} before the probe wrote")
        shown = [t for t in expected_texts(args.xml) if t in squeeze(text)]
        print(f"run {run}: icon {icon}; help {help_state}; "
              f"{len(shown)} of {len(expected_texts(args.xml))} texts shown")
    if icon is not None and not icon.endswith("/icons/NetClient.svg"):
        faults.append(f"the scene tree shows the icon {icon}, not the addon's NetClient.svg")
    if help_state == "offered":
        for expected in expected_texts(args.xml):
            if expected not in squeeze(text):
                faults.append(f"the Help page lacks: {expected}")
    for fault in faults:
        print(fault)
    if faults:
        print(f"--- the editor's output: {args.work}.run{args.runs}.log; the page's text:")
        print(text)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
