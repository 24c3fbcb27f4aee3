#!/usr/bin/env python3
"""What a built extension library needs from the machine that loads it, read with objdump.

  library_needs.py report LIBRARY...
      prints each library's size, the libraries it needs (NEEDED entries of an ELF library, the
      imported DLLs of a Windows one), the newest glibc symbol version it needs and what it
      exports
  library_needs.py check --entry SYMBOL --glibc 2.35 LIBRARY...
      exits 1, with one line per problem, unless each library needs only the C library (or only
      Windows' own DLLs), needs no glibc newer than the given version and exports only SYMBOL
"""

import argparse
import re
import subprocess
import sys
from dataclasses import dataclass, field
from pathlib import Path

# Parts of the C library a Linux library may need; everything else must be linked in.
C_LIBRARY = {"libc.so.6", "libm.so.6", "libpthread.so.0", "libdl.so.2", "librt.so.1",
             "ld-linux-x86-64.so.2"}
# DLLs every supported Windows has: the system's own, and its C runtimes.
WINDOWS_DLLS = {"kernel32.dll", "ws2_32.dll", "advapi32.dll", "bcrypt.dll", "msvcrt.dll",
                "ucrtbase.dll"}
WINDOWS_CRT_PREFIX = "api-ms-win-crt-"


@dataclass
class Needs:
    path: Path
    windows: bool
    libraries: list[str] = field(default_factory=list)
    versions: set[str] = field(default_factory=set)  # every symbol version referred to
    exports: list[str] = field(default_factory=list)

    def newest_glibc(self) -> tuple[int, ...] | None:
        found = [version_tuple(v) for v in self.versions if v.startswith("GLIBC_")]
        return max(found) if found else None


def version_tuple(name: str) -> tuple[int, ...]:
    return tuple(int(part) for part in re.findall(r"\d+", name))


def objdump(*args: str) -> str:
    return subprocess.run(["objdump", *args], check=True, capture_output=True, text=True).stdout


def read_needs(path: Path) -> Needs:
    private = objdump("-p", str(path))
    windows = "file format pei-" in private
    needs = Needs(path, windows)
    if windows:
        needs.libraries = re.findall(r"^\s*DLL Name: (\S+)", private, re.M)
        table = private.partition("[Ordinal/Name Pointer] Table")[2]
        needs.exports = re.findall(r"^\s*\[\s*\d+\] (\S+)", table, re.M)
        return needs
    needs.libraries = re.findall(r"^\s*NEEDED\s+(\S+)", private, re.M)
    needs.versions = set(re.findall(r"^\s+0x[0-9a-f]+ 0x[0-9a-f]+ \d+ (\S+)", private, re.M))
    for line in objdump("-T", str(path)).splitlines():
        # address, flags, section, size, version, name: defined symbols are what it exports
        parts = line.split()
        if len(parts) >= 6 and re.fullmatch(r"[0-9a-f]{16}", parts[0]) and "*UND*" not in line:
            needs.exports.append(parts[-1])
    return needs


def problems(needs: Needs, entry: str, glibc: tuple[int, ...]) -> list[str]:
    found = []
    if needs.windows:
        foreign = [d for d in needs.libraries
                   if d.lower() not in WINDOWS_DLLS and not d.lower().startswith(WINDOWS_CRT_PREFIX)]
    else:
        foreign = [lib for lib in needs.libraries if lib not in C_LIBRARY]
        newest = needs.newest_glibc()
        if newest and newest > glibc:
            found.append(f"needs GLIBC_{'.'.join(map(str, newest))}, newer than the floor "
                         f"GLIBC_{'.'.join(map(str, glibc))}")
        others = sorted(v for v in needs.versions if not v.startswith("GLIBC_"))
        if others:
            found.append("needs symbol versions of another library: " + " ".join(others))
    if foreign:
        found.append("needs libraries a player's machine may lack: " + " ".join(foreign))
    if needs.exports != [entry]:
        found.append(f"exports {' '.join(needs.exports) or 'nothing'} instead of {entry} alone")
    return [f"{needs.path}: {p}" for p in found]


def report(needs: Needs) -> str:
    size = needs.path.stat().st_size
    newest = needs.newest_glibc()
    glibc = ("GLIBC_" + ".".join(map(str, newest))) if newest else "none"
    return "\n".join([
        f"{needs.path.name}: {size} bytes ({size / 1048576:.2f} MiB)",
        f"  needs: {' '.join(needs.libraries) or 'nothing'}",
        f"  newest glibc: {'none (a Windows DLL)' if needs.windows else glibc}",
        f"  exports: {' '.join(needs.exports) or 'nothing'}",
    ])


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("action", choices=["report", "check"])
    parser.add_argument("libraries", nargs="+", type=Path)
    parser.add_argument("--entry", default="client_ext_entry")
    parser.add_argument("--glibc", default="2.35", type=version_tuple)
    args = parser.parse_args()

    all_needs = [read_needs(path) for path in args.libraries]
    if args.action == "report":
        print("\n".join(report(needs) for needs in all_needs))
        return 0
    found = [p for needs in all_needs for p in problems(needs, args.entry, args.glibc)]
    print("\n".join(found) if found else "ok: " + " ".join(str(p) for p in args.libraries))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
