#!/usr/bin/env python3
"""Checks that every source file includes only from its own layer and the layers below it.

Usage: python3 tools/check_layers.py [SOURCE_ROOT]   (default: the repository's src/)

A layer is a folder of src/; LAYERS lists what each may include. The libraries beyond the C++
standard library are held to the layers that need them. Prints every include that breaks the rule,
with its file and line, and exits with status 1 when there is one.
"""
import os
import re
import sys

# Each layer and the layers below it that it may include from, bottom first.
LAYERS = {
    "platform": set(),
    "io": {"platform"},
    "decode": set(),
    "cores": {"decode", "io", "platform"},
    "output": {"decode", "io", "platform"},
    "run": {"output", "cores", "decode", "io", "platform"},
    "capture": {"cores", "io", "platform"},
    "analysis": {"capture", "output", "cores", "decode", "io", "platform"},
    "tool": {"analysis", "capture", "cores", "decode", "io", "platform"},
}
# Headers of other libraries, and the only layers that may include them.
LIBRARIES = {
    "CLI/": {"tool"},
    "zlib.h": {"capture"},
    "toml++/": {"analysis"},
    "windows.h": {"platform"},
    "unistd.h": {"platform"},
    "termios.h": {"platform"},
    "sched.h": {"platform"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def problems(root):
    found = []
    for folder, _, names in sorted(os.walk(root)):
        for name in sorted(names):
            if not name.endswith((".h", ".hpp", ".cpp")):
                continue
            path = os.path.join(folder, name)
            layer = os.path.relpath(path, root).split(os.sep)[0]
            if layer not in LAYERS:
                found.append(f"{path}: in no layer (known: {', '.join(LAYERS)})")
                continue
            allowed = LAYERS[layer] | {layer}
            with open(path, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    quote, header = match.groups()
                    if quote == '"':
                        used = header.split("/")[0]
                        if "/" not in header or used not in LAYERS:
                            found.append(f"{path}:{number}: \"{header}\" names no layer")
                        elif used not in allowed:
                            found.append(f"{path}:{number}: {layer} includes \"{header}\" from "
                                         f"{used}, a layer it does not stand on")
                        continue
                    for prefix, layers in LIBRARIES.items():
                        if header.startswith(prefix) and layer not in layers:
                            found.append(f"{path}:{number}: {layer} includes <{header}>, which "
                                         f"only {', '.join(sorted(layers))} may")
    return found


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src")
    found = problems(os.path.normpath(root))
    for problem in found:
        print(problem)
    if found:
        print(f"check_layers: {len(found)} include(s) across the layers", file=sys.stderr)
        return 1
    print("check_layers: every include stays within its layer or those below")
    return 0


if __name__ == "__main__":
    sys.exit(main())
