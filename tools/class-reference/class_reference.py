"""Reads a class reference in the engine's class-reference XML format and turns its BBCode-like
markup into Markdown or plain text. The markdown generator, the completeness check and the
editor test share it, so that all three read the reference the same way."""

import re
import xml.etree.ElementTree as ElementTree
from dataclasses import dataclass, field

# A dictionary key is documented as a list item that starts with the key in [code] and its type
# in parentheses: "- [code]pos[/code] ([Vector2]): ...".
KEY_ITEM = re.compile(r"^- \[code\]([a-z_0-9]+)\[/code\] \(")


@dataclass
class Method:
    name: str
    return_type: str
    params: list  # (name, type) pairs in order
    const: bool
    description: str


@dataclass
class ClassReference:
    name: str
    inherits: str
    brief: str
    description: str
    methods: list = field(default_factory=list)


def dedent(text):
    """The text of an element as the editor shows it: the indentation the XML nesting adds is
    removed from every line (any further indentation stays), and blank edges are dropped."""
    lines = (text or "").split("\n")
    body = [line for line in lines if line.strip()]
    if not body:
        return ""
    indent = min(len(line) - len(line.lstrip("\t")) for line in body)
    stripped = [line[indent:] if line.strip() else "" for line in lines]
    return "\n".join(stripped).strip("\n")


def load(path):
    root = ElementTree.parse(path).getroot()
    reference = ClassReference(
        name=root.get("name"),
        inherits=root.get("inherits", ""),
        brief=dedent(root.findtext("brief_description")),
        description=dedent(root.findtext("description")),
    )
    for element in root.iter("method"):
        params = sorted(element.findall("param"), key=lambda p: int(p.get("index")))
        reference.methods.append(
            Method(
                name=element.get("name"),
                return_type=element.find("return").get("type"),
                params=[(p.get("name"), p.get("type")) for p in params],
                const="const" in (element.get("qualifiers") or "").split(),
                description=dedent(element.findtext("description")),
            )
        )
    return reference


def documented_keys(text):
    keys = []
    for line in text.split("\n"):
        match = KEY_ITEM.match(line)
        if match:
            keys.append(match.group(1))
    return keys


def display_type(type_name):
    """A type as scripts write it: the XML's "Dictionary[]" is Array[Dictionary]."""
    if type_name.endswith("[]"):
        return f"Array[{type_name[:-2]}]"
    return type_name


def method_references(text):
    return re.findall(r"\[method ([A-Za-z0-9_.]+)\]", text)


def param_references(text):
    return re.findall(r"\[param ([A-Za-z0-9_]+)\]", text)


def _inline_markdown(text):
    text = re.sub(r"\[code\](.*?)\[/code\]", lambda m: "`" + m.group(1) + "`", text)
    text = re.sub(r"\[b\](.*?)\[/b\]", r"**\1**", text)
    text = re.sub(r"\[i\](.*?)\[/i\]", r"*\1*", text)
    text = re.sub(r"\[param ([A-Za-z0-9_]+)\]", r"`\1`", text)

    def method(match):
        name = match.group(1)
        if "." in name:
            return f"`{name}()`"
        return f"[`{name}()`](#{name})"

    text = re.sub(r"\[method ([A-Za-z0-9_.]+)\]", method, text)
    return re.sub(r"\[([A-Za-z][A-Za-z0-9]*)\]", r"`\1`", text)


def to_markdown(text):
    """BBCode to Markdown: each line of the reference is a paragraph, list items stay lists, a
    code block becomes a fenced GDScript block."""
    out = []
    in_code = False
    previous = ""  # "item", "text" or "" (nothing yet)
    for line in text.split("\n"):
        if line.strip() == "[codeblock]":
            out.extend(["", "```gdscript"])
            in_code = True
            continue
        if line.strip() == "[/codeblock]":
            out.append("```")
            in_code = False
            previous = "text"
            continue
        if in_code:
            out.append(line)
            continue
        if not line.strip():
            continue
        item = bool(re.match(r"^(- |\d+\. )", line))
        if not (item and previous == "item"):
            out.append("")
        out.append(_inline_markdown(line))
        previous = "item" if item else "text"
    return "\n".join(out).strip("\n")


def to_plain(text):
    """BBCode to the plain text the editor's Help shows."""
    text = re.sub(r"\[/?(code|b|i|codeblock)\]", "", text)
    text = re.sub(r"\[method ([A-Za-z0-9_.]+)\]", r"\1()", text)
    text = re.sub(r"\[(param|member|signal|constant|enum) ([A-Za-z0-9_.]+)\]", r"\2", text)
    return re.sub(r"\[([A-Za-z][A-Za-z0-9]*)\]", r"\1", text)
