#!/usr/bin/env python3
"""Checks NetClient's class reference against what the library registers and returns:

- the methods, their parameters (names and types in order), results and const flags, against
  the registration as engine-host lists it from the built library;
- the dictionary keys, against the tables the views take their keys from (the views' own key
  table, and the equipment slots' keys, which name the worn items in the character sheet):
  every key is documented and every documented key is one of them;
- every method has a description, every getter of a Dictionary or an Array says what its
  entries hold, and every [method] and [param] reference names something that exists.

Prints one line per fault and exits 1 when there is any."""

import argparse
import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True  # leaves the source tree as it is
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                                "class-reference"))
import class_reference  # noqa: E402

# engine-host: "N name(param: type, ...) -> result [const]"
LISTED = re.compile(r"^\d+ ([a-z_0-9]+)\((.*)\) -> (\S+)( const)?$")
VIEW_KEY = re.compile(r'engine::Variant\s+\w+\{"([^"]+)"\};')
SLOT_KEYS = re.compile(r"slot_keys\s*=\s*\{([^}]*)\}")
# Dictionaries described once in the class description and named by the methods that return them.
SHARED = ("player dictionary", "item dictionary", "telegraph dictionary", "quest dictionary")


def reference_type(listed):
    """engine-host's type names as the class reference writes them."""
    if listed == "nothing":
        return "void"
    if listed in ("int32", "int64"):
        return "int"
    if listed in ("float32", "float64"):
        return "float"
    match = re.fullmatch(r"Array\[(\w+)\]", listed)
    return f"{match.group(1)}[]" if match else listed


def registered_methods(engine_host, gdextension):
    out = subprocess.run([engine_host, gdextension, "--list-methods", "NetClient"], check=True,
                         capture_output=True, text=True).stdout
    methods = {}
    for line in out.splitlines():
        match = LISTED.match(line)
        if not match:
            raise SystemExit(f"cannot read engine-host's line: {line}")
        name, params, result, const = match.groups()
        pairs = []
        for param in filter(None, (p.strip() for p in params.split(","))):
            param_name, param_type = (s.strip() for s in param.split(":"))
            pairs.append((param_name, reference_type(param_type)))
        methods[name] = (pairs, reference_type(result), bool(const))
    return methods


def method_faults(reference, registered):
    faults = []
    documented = {m.name: m for m in reference.methods}
    for name in registered.keys() - documented.keys():
        faults.append(f"method {name} is registered but not documented")
    for name in documented.keys() - registered.keys():
        faults.append(f"method {name} is documented but not registered")
    for name in sorted(registered.keys() & documented.keys()):
        params, result, const = registered[name]
        method = documented[name]
        if method.params != params:
            faults.append(f"{name}: documented parameters {method.params}, registered {params}")
        if method.return_type != result:
            faults.append(f"{name}: documented result {method.return_type}, registered {result}")
        if method.const != const:
            faults.append(f"{name}: documented const {method.const}, registered {const}")
    return faults


def text_faults(reference):
    faults = []
    if not reference.brief or not reference.description:
        faults.append("the class has no brief or no description")
    names = {m.name for m in reference.methods}
    texts = [("the class description", reference.description, set())]
    texts += [(m.name, m.description, {p for p, _ in m.params}) for m in reference.methods]
    for where, text, params in texts:
        if not text:
            faults.append(f"{where} has no description")
        for target in class_reference.method_references(text):
            if "." not in target and target not in names:
                faults.append(f"{where} refers to an unknown method {target}")
        for param in class_reference.param_references(text):
            if param not in params:
                faults.append(f"{where} refers to an unknown parameter {param}")
    for method in reference.methods:
        holds_entries = method.return_type in ("Dictionary", "Array") or method.return_type.endswith(
            "[]")
        if holds_entries and not (class_reference.documented_keys(method.description) or any(
                shared in method.description for shared in SHARED)):
            faults.append(f"{method.name} returns a {method.return_type} but names no key")
    return faults


def table_keys(view_keys_header, slot_keys_source):
    with open(view_keys_header, encoding="utf-8") as header:
        view_keys = set(VIEW_KEY.findall(header.read()))
    with open(slot_keys_source, encoding="utf-8") as source:
        table = SLOT_KEYS.search(source.read())
    slot_keys = set(re.findall(r'"([^"]+)"', table.group(1))) if table else set()
    if not view_keys or not slot_keys:
        raise SystemExit(f"no key table found in {view_keys_header} or {slot_keys_source}")
    return view_keys | slot_keys


def key_faults(reference, view_keys):
    documented = set(class_reference.documented_keys(reference.description))
    for method in reference.methods:
        documented.update(class_reference.documented_keys(method.description))
    faults = [f"key {k} is in the views' key table but not documented"
              for k in sorted(view_keys - documented)]
    faults += [f"key {k} is documented but no view has it" for k in sorted(documented - view_keys)]
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--xml", required=True)
    parser.add_argument("--engine-host", required=True)
    parser.add_argument("--gdextension", required=True)
    parser.add_argument("--view-keys", required=True, help="the header of the views' key table")
    parser.add_argument("--slot-keys", required=True, help="the source of the slot_keys table")
    args = parser.parse_args()
    reference = class_reference.load(args.xml)
    registered = registered_methods(args.engine_host, args.gdextension)
    faults = method_faults(reference, registered) + text_faults(reference) + key_faults(
        reference, table_keys(args.view_keys, args.slot_keys))
    for fault in faults:
        print(fault)
    documented_keys = set(class_reference.documented_keys(reference.description))
    for method in reference.methods:
        documented_keys.update(class_reference.documented_keys(method.description))
    print(f"{len(registered)} methods registered, {len(reference.methods)} documented; "
          f"{len(documented_keys)} dictionary keys documented")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
