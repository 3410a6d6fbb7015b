#!/usr/bin/env python3
"""Checks the include structure of src/: every quoted include points to the
same or a lower layer, and no two files include each other, directly or
through others (a header and its .cpp count as one unit).

Usage: check_layers.py SRC_DIR
"""
import os
import re
import sys

# Lowest first. A file may include files of its own layer and below.
LAYERS = [
    "base",
    "workspace",
    "linalg",
    "eigen",
    "storage",
    "interpreter",
    "console",
    "main",
]


def layer_of(unit):
    parts = unit.split("/")
    if len(parts) == 1:
        return parts[0]
    return parts[0]


def read_units(src):
    includes = {}
    for folder, _, files in os.walk(src):
        for name in files:
            if not name.endswith((".hpp", ".cpp")):
                continue
            path = os.path.join(folder, name)
            unit = os.path.splitext(os.path.relpath(path, src))[0]
            with open(path, encoding="utf-8") as f:
                text = f.read()
            targets = includes.setdefault(unit, set())
            for match in re.finditer(r'^\s*#\s*include\s+"([^"]+)"', text, re.M):
                target = os.path.splitext(match.group(1))[0]
                if target != unit:
                    targets.add(target)
    return includes


def find_cycle(includes):
    state = {}

    def visit(unit, path):
        state[unit] = "open"
        path.append(unit)
        for target in sorted(includes.get(unit, ())):
            if state.get(target) == "open":
                return path[path.index(target):] + [target]
            if target not in state:
                cycle = visit(target, path)
                if cycle:
                    return cycle
        path.pop()
        state[unit] = "done"
        return None

    for unit in sorted(includes):
        if unit not in state:
            cycle = visit(unit, [])
            if cycle:
                return cycle
    return None


def main():
    src = sys.argv[1]
    includes = read_units(src)
    faults = []
    for unit, targets in sorted(includes.items()):
        own = layer_of(unit)
        if own not in LAYERS:
            faults.append(f"{unit}: in no known layer")
            continue
        for target in sorted(targets):
            other = layer_of(target)
            if other not in LAYERS:
                faults.append(f"{unit} includes {target}, which is in no known layer")
            elif LAYERS.index(other) > LAYERS.index(own):
                faults.append(f"{unit} ({own}) includes {target} ({other}), a layer above it")
    cycle = find_cycle(includes)
    if cycle:
        faults.append("include cycle: " + " -> ".join(cycle))
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"{len(includes)} units: layers and includes in order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
