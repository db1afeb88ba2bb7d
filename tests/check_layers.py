#!/usr/bin/env python3
"""Fails when a file under src/ includes a header from a floor above its own.

Each floor may include its own headers and those of the floors listed for it. The modules stand
in the order archive < image < geometry < effects < raster: each may use the ones before it.
"""
import pathlib
import re
import sys

MODULES = ["archive", "image", "geometry", "effects", "raster"]
ALLOWED = {
    "core": set(),
    "platform": {"core"},
    "shell": {"core", "platform"},
    "show": {"core", "platform", "shell", *MODULES},
    "program": {"core", "platform", "shell", "show", *MODULES},
}
for index, module in enumerate(MODULES):
    ALLOWED[module] = {"core", "platform", *MODULES[:index]}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def floor_of(path, src):
    relative = path.relative_to(src)
    if len(relative.parts) == 1:
        return "program"  # main.cpp stands with the program
    return relative.parts[0]


def find_problems(src):
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        floor = floor_of(path, src)
        if floor not in ALLOWED:
            problems.append(f"{path}: folder '{floor}' has no place in the floors")
            continue
        for header in INCLUDE.findall(path.read_text(errors="replace")):
            target = header.split("/")[0] if "/" in header else floor
            if target != floor and target not in ALLOWED[floor]:
                problems.append(f"{path}: {floor} includes \"{header}\" from {target}, a floor above it")
    return problems


def self_test():
    """The checker itself: a tree with one include looking up per floor boundary."""
    import tempfile
    cases = {
        "core/a.h": "platform/screen.h",
        "platform/b.cpp": "shell/display.h",
        "archive/c.cpp": "image/pcx.h",
        "effects/d.cpp": "raster/triangle.h",
        "raster/e.cpp": "shell/display.h",
        "shell/f.cpp": "effects/sprite.h",
        "show/g.cpp": "program/program.h",
        "h.cpp": "tests/helper.h",
    }
    with tempfile.TemporaryDirectory() as folder:
        src = pathlib.Path(folder)
        for name, header in cases.items():
            (src / name).parent.mkdir(parents=True, exist_ok=True)
            (src / name).write_text(f'#include "{header}"\n#include "core/numbers.h"\n')
        found = find_problems(src)
    if len(found) != len(cases):
        print("self-test: expected", len(cases), "problems, found", len(found), *found, sep="\n")
        return 1
    print("self-test: every upward include caught")
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    problems = find_problems(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src"))
    for line in problems:
        print(line)
    print(f"{len(problems)} layering problem(s)" if problems else "layers: every include looks down")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
