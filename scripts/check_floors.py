#!/usr/bin/env python3
"""Checks the floors of the source tree: a file includes only from its own floor
or a lower one (config and core, services, reports, ui, entry), and the parts of
the reports built without QtGui (the document, the catalogue, serialize) never
include the renderer. Prints each offending include; exits 1 when there is one."""
import pathlib
import re
import sys

FLOORS = [
    ("app/config", 1),
    ("app/core/", 1),
    ("app/services/", 2),
    ("app/reports/", 3),
    ("app/ui/", 4),
    ("entry/", 5),
    ("tools/", 5),
    ("main.cpp", 5),
]
# Parts of a floor that must stay below another part of the same floor.
APART = [("app/reports/", "app/reports/render/")]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def floor_of(path):
    for prefix, level in FLOORS:
        if path.startswith(prefix):
            return level
    return None


def faults(src):
    found = []
    for file in sorted(src.rglob("*")):
        if file.suffix not in (".h", ".cpp"):
            continue
        rel = file.relative_to(src).as_posix()
        own = floor_of(rel)
        if own is None:
            continue
        text = file.read_text(encoding="utf-8")
        for number, line in enumerate(text.splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            level = floor_of(target)
            if level is not None and level > own:
                found.append(f"{rel}:{number}: includes {target}, a higher floor")
            for floor, upper in APART:
                if rel.startswith(floor) and not rel.startswith(upper) and target.startswith(upper):
                    found.append(f"{rel}:{number}: includes {target}, built without QtGui")
    return found


def main(argv):
    root = pathlib.Path(argv[1] if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    found = faults(root / "src")
    for line in found:
        print(line)
    print(f"floors: {len(found)} includes from a higher floor")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
