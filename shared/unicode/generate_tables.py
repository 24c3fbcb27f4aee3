#!/usr/bin/env python3
"""Writes shared/src/unicode_tables.inc, the character facts the name rules need, from the Unicode
Character Database 15.0.0 (Debian's unicode-data puts it in /usr/share/unicode).

The tables are committed, so that a build needs neither the database nor Python and gives the
same answers on every platform; only these exact input files are accepted, so the output cannot
drift with the database a machine happens to have.

    generate_tables.py [--ucd DIR] OUTPUT    write the tables
    generate_tables.py [--ucd DIR] --check FILE
        exit 0 when FILE is what the generator writes, 1 when it is not, 77 when the pinned
        database is not at hand
"""

import argparse
import hashlib
import pathlib
import sys

UNICODE_VERSION = "15.0.0"
INPUTS = {
    "UnicodeData.txt": "806e9aed65037197f1ec85e12be6e8cd870fc5608b4de0fffd990f689f376a73",
    "PropList.txt": "e05c0a2811d113dae4abd832884199a3ea8d187ee1b872d8240a788a96540bfd",
    "DerivedCoreProperties.txt": "d367290bc0867e6b484c68370530bdd1a08b6b32404601b8c7accaf83e05628d",
    "SpecialCasing.txt": "78b29c64b5840d25c11a9f31b665ee551b8a499eca6c70d770fcad7dd710f494",
}

CODE_POINTS = 0x110000
WHITE_SPACE, ALPHABETIC, NUMERIC, CASED, CASE_IGNORABLE, LOWER_EXPANDS = (1 << i for i in range(6))
FLAG_NAMES = ["white_space", "alphabetic", "numeric", "cased", "case_ignorable", "lower_expands"]
SKIPPED = 77


class NotPinned(Exception):
    pass


def read_inputs(ucd):
    texts = {}
    for name, digest in INPUTS.items():
        path = ucd / name
        if not path.is_file():
            raise NotPinned(f"{path} is missing")
        data = path.read_bytes()
        if hashlib.sha256(data).hexdigest() != digest:
            raise NotPinned(f"{path} is not the one of Unicode {UNICODE_VERSION}")
        texts[name] = data.decode("utf-8")
    return texts


def data_lines(text):
    for line in text.splitlines():
        line = line.split("#", 1)[0].strip()
        if line:
            yield [field.strip() for field in line.split(";")]


def code_range(field):
    first, _, last = field.partition("..")
    return range(int(first, 16), int(last or first, 16) + 1)


def property_set(text, wanted):
    chars = set()
    for fields in data_lines(text):
        if fields[1] == wanted:
            chars.update(code_range(fields[0]))
    if not chars:
        sys.exit(f"no {wanted} in the database")
    return chars


def general_categories_and_lower(text):
    """General category and simple lowercase mapping of every code point (Cn and itself if
    unlisted)."""
    category = ["Cn"] * CODE_POINTS
    lower = list(range(CODE_POINTS))
    range_start = None
    for fields in data_lines(text):
        cp, name, gc = int(fields[0], 16), fields[1], fields[2]
        if name.endswith(", First>"):
            range_start = cp
            continue
        first = range_start if name.endswith(", Last>") else cp
        range_start = None
        for c in range(first, cp + 1):
            category[c] = gc
        if fields[13]:
            lower[cp] = int(fields[13], 16)
    return category, lower


def full_lower_expansions(text, lower):
    """The unconditional full lowercase mappings of more than one code point; the one
    language-independent condition, the final sigma, is the code's own."""
    expansions = {}
    for fields in data_lines(text):
        cp = int(fields[0], 16)
        mapping = [int(c, 16) for c in fields[1].split()]
        conditions = fields[4].split() if len(fields) > 4 and fields[4] else []
        if any(c.islower() for c in conditions):
            continue  # a language's own rule; the root locale has none
        if conditions:
            if (cp, conditions, mapping) != (0x03A3, ["Final_Sigma"], [0x03C2]):
                sys.exit(f"an unforeseen casing condition: {fields}")
            continue
        if len(mapping) > 1:
            expansions[cp] = mapping
        elif mapping != [lower[cp]]:
            sys.exit(f"a one-character full lowercase mapping unlike the simple one: {fields}")
    return expansions


def character_records(texts):
    category, lower = general_categories_and_lower(texts["UnicodeData.txt"])
    white_space = property_set(texts["PropList.txt"], "White_Space")
    derived = texts["DerivedCoreProperties.txt"]
    alphabetic = property_set(derived, "Alphabetic")
    cased = property_set(derived, "Cased")
    case_ignorable = property_set(derived, "Case_Ignorable")
    expansions = full_lower_expansions(texts["SpecialCasing.txt"], lower)
    records = []
    for c in range(CODE_POINTS):
        flags = (
            (WHITE_SPACE if c in white_space else 0)
            | (ALPHABETIC if c in alphabetic else 0)
            | (NUMERIC if category[c] in ("Nd", "Nl", "No") else 0)
            | (CASED if c in cased else 0)
            | (CASE_IGNORABLE if c in case_ignorable else 0)
            | (LOWER_EXPANDS if c in expansions else 0)
        )
        records.append((flags, lower[c] - c))
    return records, expansions


def split_blocks(values, block_size):
    """The distinct blocks of `values` in order of first use, and each block's number."""
    numbers = {}
    index = []
    for start in range(0, len(values), block_size):
        block = tuple(values[start : start + block_size])
        index.append(numbers.setdefault(block, len(numbers)))
    return [value for block in numbers for value in block], index


def element_size(values):
    return 1 if max(values) < 0x100 else 2


def three_level_trie(values):
    """The smallest three-level split of `values`: the top index by the high bits, then middle
    blocks, then leaf blocks of kind numbers. Past the last character of a kind other than 0
    the top index ends, and the lookup answers kind 0 there."""
    last = max(c for c, value in enumerate(values) if value != 0)
    best = None
    for leaf_bits in range(3, 9):
        for middle_bits in range(2, 9):
            block = 1 << (leaf_bits + middle_bits)
            limit = (last // block + 1) * block
            leaves, leaf_index = split_blocks(values[:limit], 1 << leaf_bits)
            middles, top = split_blocks(leaf_index, 1 << middle_bits)
            size = (
                len(top) * element_size(top)
                + len(middles) * element_size(middles)
                + len(leaves) * element_size(leaves)
            )
            if best is None or size < best[0]:
                best = (size, leaf_bits, middle_bits, limit, top, middles, leaves)
    return best


def array(type_name, name, values, per_line=16):
    width = 2 if type_name == "std::uint8_t" else 4
    lines = [
        "    " + ", ".join(f"0x{v:0{width}x}" for v in values[i : i + per_line]) + ","
        for i in range(0, len(values), per_line)
    ]
    return f"constexpr {type_name} {name}[] = {{\n" + "\n".join(lines) + "\n};\n"


def unsigned_type(values):
    return "std::uint8_t" if element_size(values) == 1 else "std::uint16_t"


def tables_source(texts):
    records, expansions = character_records(texts)
    kinds = sorted(set(records), key=lambda r: (r != (0, 0), r))
    if len(kinds) > 0x100:
        sys.exit("more than 256 kinds of character")
    kind_of = {record: number for number, record in enumerate(kinds)}
    size, leaf_bits, middle_bits, limit, top, middles, leaves = three_level_trie(
        [kind_of[r] for r in records]
    )
    size += len(kinds) * 8 + sum(len(m) * 4 + 8 for m in expansions.values())
    out = [
        f"// Generated by shared/unicode/generate_tables.py from the Unicode Character Database\n"
        f"// {UNICODE_VERSION}; run it again rather than edit this.\n",
        "// clang-format off\n\n",
        f"// About {size} bytes of tables.\n",
        f"constexpr char32_t limit = 0x{limit:x};\n",
        f"constexpr int leaf_bits = {leaf_bits};\n",
        f"constexpr int middle_bits = {middle_bits};\n\n",
        "// What a character is: its flags and the distance to its simple lowercase mapping.\n",
        "constexpr Kind kinds[] = {\n",
    ]
    for flags, delta in kinds:
        names = " | ".join(n for bit, n in enumerate(FLAG_NAMES) if flags & (1 << bit)) or "0"
        out.append(f"    {{{names}, {delta}}},\n")
    out.append("};\n\n")
    out.append(array(unsigned_type(top), "top", top))
    out.append("\n" + array(unsigned_type(middles), "middles", middles))
    out.append("\n" + array(unsigned_type(leaves), "leaves", leaves))
    out.append("\n// Full lowercase mappings longer than one character, as UTF-8.\n")
    out.append("constexpr Expansion expansions[] = {\n")
    for cp, mapping in sorted(expansions.items()):
        utf8 = "".join(f"\\x{b:02x}" for b in "".join(map(chr, mapping)).encode("utf-8"))
        out.append(f'    {{0x{cp:04x}, "{utf8}"}},\n')
    out.append("};\n")
    return "".join(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ucd", type=pathlib.Path, default=pathlib.Path("/usr/share/unicode"))
    parser.add_argument("--check", action="store_true")
    parser.add_argument("output", type=pathlib.Path)
    args = parser.parse_args()
    try:
        texts = read_inputs(args.ucd)
    except NotPinned as reason:
        hint = f"Debian's unicode-data {UNICODE_VERSION} puts it there"
        print(f"{'skipped' if args.check else 'cannot generate'}: {reason} ({hint})")
        return SKIPPED if args.check else 1
    source = tables_source(texts)
    if args.check:
        if args.output.read_text(encoding="utf-8") == source:
            return 0
        print(f"{args.output} is not what the generator writes: run it again")
        return 1
    args.output.write_text(source, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
