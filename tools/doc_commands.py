#!/usr/bin/env python3
"""Runs the commands the guides show and compares what they print.

A guide shows a command in a fenced block whose info string is `console`:

    ```console
    $ tqdxhost add-printer "TQDX Office 1"
    printer "TQDX Office 1" added on driver "TQDX Office 4500", port LPT1:
    ...
    ```

A line starting with "$ " is a command (a line ending in a backslash goes on
on the next one); the lines after it, up to the next command, are what it
prints, stdout and stderr together. They must appear in the output in that
order, line after line; a line that is "..." alone stands for any number of
lines, and "..." inside a line for any text. The first shown line may come
after other lines of the output and the last may be followed by more. A
command that shows nothing must succeed (exit 0); one that shows lines may
fail, as the error examples do.

Every command of one guide runs in order in one fresh folder: the machine
root is its `machine` folder (TQDX_MACHINE_ROOT), HOME is the folder itself,
the built programs (--bin) come first on PATH, and the source tree's
folders (`data`, `scripts`, `tools`, `src`, ...) are linked into it, so the guides' relative
paths (data/scripts/a5_sheet.script) work and what a command writes
(landscape.dm, pictures) stays in the folder, which is removed afterwards.

A block marked `console no-run` holds commands a test cannot run (the
set-up with apt-get, the whole test command): they are not run, but each
file of the source tree they name (a word that starts with one of its
folders, scripts/test.sh) must exist.

    doc_commands.py --bin DIR GUIDE.md...
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The folders of the source tree: linked into a guide's folder, and the
# folders whose files a no-run command may name.
SOURCE_FOLDERS = ("bench", "data", "docs", "scripts", "src", "tests", "tools")
# A single command that runs longer than this is stuck.
COMMAND_SECONDS = 300


class Example:
    def __init__(self, guide, line, command, expected, run):
        self.guide = guide
        self.line = line
        self.command = command
        self.expected = expected
        self.run = run

    def where(self):
        return f"{os.path.relpath(self.guide, ROOT)} line {self.line}"


def examples(guide):
    """The commands of a guide's console blocks, in the guide's order."""
    with open(guide, encoding="utf-8") as text:
        lines = text.read().split("\n")
    found = []
    index = 0
    while index < len(lines):
        opening = re.match(r"^(\s*)```console(.*)$", lines[index])
        index += 1
        if opening is None:
            continue
        indent, options = opening.group(1), opening.group(2).split()
        run = "no-run" not in options
        current = None
        while index < len(lines) and lines[index].strip() != "```":
            line = lines[index][len(indent):] if lines[index].startswith(indent) else lines[index].lstrip()
            index += 1
            if line.startswith("$ "):
                command, first = line[2:], index
                while command.endswith("\\") and index < len(lines):
                    command = command[:-1] + lines[index].strip()
                    index += 1
                current = Example(guide, first, command.strip(), [], run)
                found.append(current)
            elif current is None:
                if line.strip():
                    raise SystemExit(f"{guide} line {index}: a console block starts with a line that is no command")
            else:
                current.expected.append(line.rstrip())
        index += 1
    # A block's trailing blank lines are no output.
    for example in found:
        while example.expected and not example.expected[-1]:
            example.expected.pop()
    return found


def line_pattern(shown):
    return re.compile("^" + ".*".join(re.escape(part) for part in shown.split("...")) + "$")


def matches(expected, output):
    """Whether the shown lines appear in the output lines as the header says."""
    output = [line.rstrip() for line in output]
    # Runs of shown lines between "..." lines; each must appear as a block,
    # in order, after the one before.
    runs, current = [], []
    for shown in expected:
        if shown.strip() == "...":
            runs.append(current)
            current = []
        else:
            current.append(line_pattern(shown))
    runs.append(current)
    start = 0
    for run in runs:
        if not run:
            continue
        place = next((at for at in range(start, len(output) - len(run) + 1)
                      if all(pattern.match(output[at + k]) for k, pattern in enumerate(run))), None)
        if place is None:
            return False
        start = place + len(run)
    return True


def check_files_named(example):
    missing = [word for word in example.command.split()
               if word.split("/")[0] in SOURCE_FOLDERS and not os.path.exists(os.path.join(ROOT, word))]
    return [f"{example.where()}: {example.command}: no {word} in the source tree" for word in missing]


def run_guide(guide, bin_dir):
    faults = []
    folder = tempfile.mkdtemp(prefix="tqdx-docs-")
    try:
        for name in SOURCE_FOLDERS:
            os.symlink(os.path.join(ROOT, name), os.path.join(folder, name))
        environment = dict(os.environ)
        environment.update({
            "TQDX_MACHINE_ROOT": os.path.join(folder, "machine"),
            "HOME": folder,
            "PATH": os.path.abspath(bin_dir) + os.pathsep + environment.get("PATH", ""),
        })
        for example in examples(guide):
            if not example.run:
                faults += check_files_named(example)
                continue
            try:
                result = subprocess.run(["bash", "-c", "set -o pipefail\n" + example.command], cwd=folder,
                                        env=environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        timeout=COMMAND_SECONDS)
            except subprocess.TimeoutExpired:
                faults.append(f"{example.where()}: {example.command}: still running after {COMMAND_SECONDS} s")
                break
            output = result.stdout.decode("utf-8", "replace").split("\n")
            if result.returncode != 0 and not example.expected:
                faults.append(f"{example.where()}: {example.command}: exit {result.returncode}, and the guide "
                              f"shows no output of a failure:\n" + "\n".join(output))
            elif not matches(example.expected, output):
                faults.append(f"{example.where()}: {example.command}: the output differs from the guide's.\n"
                              f"the guide shows:\n" + "\n".join(example.expected) +
                              f"\nthe run printed (exit {result.returncode}):\n" + "\n".join(output))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return faults


def main():
    parser = argparse.ArgumentParser(description="Runs the commands the guides show.")
    parser.add_argument("--bin", required=True, help="the folder of the built tqdxhost, tqdxapi, tqdxpjl, tqdxjobcheck")
    parser.add_argument("guides", nargs="+")
    arguments = parser.parse_args()
    faults, count = [], 0
    for guide in arguments.guides:
        count += len(examples(guide))
        faults += run_guide(os.path.abspath(guide), arguments.bin)
    for fault in faults:
        print(fault, end="\n\n")
    if faults:
        print(f"{len(faults)} of {count} shown commands differ from what they do")
        return 1
    print(f"{count} shown commands do what the guides say")
    return 0


if __name__ == "__main__":
    sys.exit(main())
