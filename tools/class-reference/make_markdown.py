#!/usr/bin/env python3
"""Writes a class reference (the engine's class-reference XML) as a Markdown page.

    make_markdown.py XML --output PAGE.md    write the page
    make_markdown.py XML --check PAGE.md     exit 1 when PAGE.md differs from what it would write
"""

import argparse
import difflib
import os
import sys

sys.dont_write_bytecode = True  # leaves the source tree as it is
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import class_reference  # noqa: E402


def signature(method):
    params = ", ".join(f"{name}: {class_reference.display_type(t)}" for name, t in method.params)
    const = " const" if method.const else ""
    return f"{method.name}({params}){const}"


def page(reference, source):
    lines = [
        f"<!-- Generated from {source} by tools/class-reference/make_markdown.py: edit the XML,",
        "     then build the target class_reference_docs. -->",
        "",
        f"# {reference.name}",
        "",
        f"*Inherits: {reference.inherits}*",
        "",
        class_reference.to_markdown(reference.brief),
        "",
        "## Description",
        "",
        class_reference.to_markdown(reference.description),
        "",
        "## Methods",
        "",
        "| result | method |",
        "|---|---|",
    ]
    for method in reference.methods:
        params = ", ".join(f"{name}: {class_reference.display_type(t)}" for name, t in method.params)
        const = " const" if method.const else ""
        result = class_reference.display_type(method.return_type)
        lines.append(f"| `{result}` | [`{method.name}`](#{method.name})`({params}){const}` |")
    lines.extend(["", "## Method descriptions"])
    for method in reference.methods:
        result = class_reference.display_type(method.return_type)
        lines.extend(
            [
                "",
                f"### {method.name}",
                "",
                f"`{result} {signature(method)}`",
                "",
                class_reference.to_markdown(method.description),
            ]
        )
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("xml")
    parser.add_argument("--source", help="the XML's path as the page names it")
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--output")
    group.add_argument("--check")
    args = parser.parse_args()
    text = page(class_reference.load(args.xml), args.source or args.xml)
    if args.output:
        with open(args.output, "w", encoding="utf-8") as out:
            out.write(text)
        return 0
    with open(args.check, encoding="utf-8") as committed:
        current = committed.read()
    if current == text:
        return 0
    sys.stdout.writelines(
        difflib.unified_diff(
            current.splitlines(True), text.splitlines(True), args.check, "generated"
        )
    )
    print(f"{args.check} is not what {args.xml} makes: build the target class_reference_docs")
    return 1


if __name__ == "__main__":
    sys.exit(main())
