#!/usr/bin/env python3
"""Checks that the settings library's folders are layers with one direction
of includes.

Usage:
    check_layers.py [--root .]     exit 1 and print every refused include

The table src/code64/common/layers.txt names the layers bottom first
(`layer NAME what it holds`), the interfaces (`interface FOLDER/FILE`: a
header a lower layer declares and a higher layer fills at start-up) and
the crossings still to be cut (`crossing FROM -> TO`, both relative to
src/code64/common).

Every `#include "code64/common/..."` of a .h or .cpp file under
src/code64/common is read. A file may include files of its own layer and
of lower layers, the files at the library's top (no folder) and the
interfaces. Refused, each with its file and line:
  - an include of a higher layer that is not a listed crossing;
  - a file in a folder that the table does not name;
  - an include of a file that does not exist;
  - a listed crossing that no longer occurs (the list only shrinks);
  - a listed interface that does not exist;
  - a malformed table line.
"""
import argparse
import os
import re
import sys

LIBRARY = os.path.join("src", "code64", "common")
TABLE = "layers.txt"
INCLUDE = re.compile(r'^\s*#\s*include\s*"code64/common/([^"]+)"')


def read_table(path):
    """Answers (layer order, interfaces, crossings, faults) of the table."""
    layers, interfaces, crossings, faults = [], set(), {}, []
    with open(path, encoding="utf-8") as handle:
        for number, line in enumerate(handle, 1):
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            where = f"{TABLE}:{number}"
            if words[0] == "layer" and len(words) >= 2:
                layers.append(words[1])
            elif words[0] == "interface" and len(words) == 2:
                interfaces.add(words[1])
            elif words[0] == "crossing" and len(words) == 4 and words[2] == "->":
                crossings[(words[1], words[3])] = where
            else:
                faults.append(f"{where}: not a layer, interface or crossing line: {line.strip()}")
    return layers, interfaces, crossings, faults


def sources(library):
    for folder, _, names in os.walk(library):
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, library).replace(os.sep, "/")


def check(root):
    """Answers the list of faults of the tree at root (empty when it passes)."""
    library = os.path.join(root, LIBRARY)
    layers, interfaces, crossings, faults = read_table(os.path.join(library, TABLE))
    rank = {name: index for index, name in enumerate(layers)}

    def layer_of(relative):
        """The rank of a file's layer: -1 for the library's top, None for an unknown folder."""
        if "/" not in relative:
            return -1
        return rank.get(relative.split("/", 1)[0])

    for interface in sorted(interfaces):
        if not os.path.isfile(os.path.join(library, interface)):
            faults.append(f"{TABLE}: interface {interface} does not exist")
    seen = set()
    for source in sources(library):
        own = layer_of(source)
        if own is None:
            faults.append(f"{source}: folder {source.split('/', 1)[0]} is not a layer of {TABLE}")
            continue
        with open(os.path.join(library, source), encoding="utf-8", errors="replace") as handle:
            for number, line in enumerate(handle, 1):
                match = INCLUDE.match(line)
                if match is None:
                    continue
                target = match.group(1)
                where = f"{source}:{number}"
                if not os.path.isfile(os.path.join(library, target)):
                    faults.append(f"{where}: includes {target}, which does not exist")
                    continue
                other = layer_of(target)
                if other is None or other <= own or target in interfaces:
                    continue
                if (source, target) in crossings:
                    seen.add((source, target))
                    continue
                faults.append(f"{where}: {layers[own] if own >= 0 else 'top'} includes {target} "
                              f"of the higher layer {layers[other]}")
    for (source, target), where in sorted(crossings.items()):
        if (source, target) not in seen:
            faults.append(f"{where}: crossing {source} -> {target} no longer occurs; remove the line")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=".")
    args = parser.parse_args()
    faults = check(args.root)
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
