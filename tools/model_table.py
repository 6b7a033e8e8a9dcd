#!/usr/bin/env python3
"""The table of what each shipped model offers, made from a run.

On a fresh machine root the script installs the driver package as a user
does (tqdxhost init, install-driver) and adds two printers of each model
the package installed (add-printer --driver): one as it is added, with no
option installed, and one whose device (the main job's device script of
that model, data/scripts/*_device.script) reports every option the model
has, which the first opening of its device sheet takes. It asks each
printer the way a user and an outside caller do: the tabs of its two
property sheets (tqdxhost sheet ... texts), the capabilities of the
settings API by family (tqdxapi caps) and the values of every command key
of the constraint API after the all-keys base (tqdxpjl --values).

    model_table.py --bin DIR                  print the table
    model_table.py --bin DIR --write PAGE     put it between the page's marks
    model_table.py --bin DIR --check PAGE     exit 1 when the page's table differs

PAGE is the guide that shows the table, docs/model-data.md.

DIR holds the built tqdxhost, tqdxapi and tqdxpjl.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ALL_KEYS_BASE = os.path.join(ROOT, "data", "pjl", "all_keys_base.txt")
DRIVER_DATA_INI = os.path.join(ROOT, "data", "ini", "tqdxcfg2.ini")
SCRIPTS = os.path.join(ROOT, "data", "scripts")
BEGIN = "<!-- model table: made by tools/model_table.py, do not edit by hand -->"
END = "<!-- end of the model table -->"

# The capability families of the settings API, each with the capabilities
# (by id) whose answers its cell shows.
FAMILIES = [
    ("Input trays", [2]),
    ("Media types", [4]),
    ("Output trays", [6]),
    ("Papers, output papers", [10, 15]),
    ("Duplex", [25, 103]),
    ("N-up", [24, 105]),
    ("Resolutions", [54]),
    ("Colour", [8, 55, 61, 70, 107]),
    ("Staple, punch", [40, 41, 66, 67]),
    ("Fold, perfect bind", [75, 126, 128, 130]),
    ("Stored jobs", [50, 51, 52, 53]),
    ("Covers, chapters", [22, 96, 97, 99]),
]
# A list longer than this shows its number of entries only.
LONGEST_LIST = 8


class RunError(Exception):
    pass


def run(binary, arguments, environment, accept=(0,)):
    result = subprocess.run([binary, *arguments], capture_output=True, text=True, env=environment)
    if result.returncode not in accept:
        raise RunError(f"{os.path.basename(binary)} {' '.join(arguments)}: exit {result.returncode}\n"
                       f"{result.stdout}{result.stderr}")
    return result.stdout


def sheet_tabs(host, printer, kind, script, environment, folder):
    """The tab names of the printer's sheet of `kind` (--document, --printer)."""
    path = os.path.join(folder, f"tabs{kind}.script")
    with open(path, "w", encoding="utf-8") as out:
        out.write(script)
    output = run(host, ["sheet", printer, kind, "--script", path], environment)
    found = re.search(r"control 12320 tab\n((?:    entry \"[^\"]*\"\n)+)", output)
    if found is None:
        raise RunError(f"the {kind[2:]} sheet of {printer} showed no tabs:\n{output}")
    return re.findall(r"entry \"([^\"]*)\"", found.group(1))


def capability_cell(line):
    """What one capability answered, short: its names, its codes, or its number."""
    found = re.match(r"(CAP_\w+) \((\d+)\): (.*)$", line)
    if found is None:
        return None, line
    name, answer = found.group(1), found.group(3)
    if answer == "no entries":
        return name, "none"
    listed = re.match(r"(\d+) entr(?:y|ies): (.*)$", answer)
    if listed is None:
        return name, answer
    count, entries = int(listed.group(1)), listed.group(2)
    names = re.findall(r"\"([^\"]*)\"", entries)
    if count > LONGEST_LIST:
        return name, f"{count} entries"
    return name, ", ".join(names) if len(names) == count else entries


def capability_rows(api, printer, environment):
    steps = []
    for _, ids in FAMILIES:
        for capability in ids:
            steps += ["caps", str(capability)]
    output = run(api, [printer, *steps], environment, accept=(0, 1))
    answers = {}
    for line in output.splitlines():
        found = re.match(r"CAP_\w+ \((\d+)\): ", line)
        if found:
            answers[int(found.group(1))] = capability_cell(line)
    rows = []
    for family, ids in FAMILIES:
        parts = []
        for capability in ids:
            name, cell = answers.get(capability, (f"capability {capability}", "not answered"))
            parts.append(f"{name.removeprefix('CAP_')}: {cell}" if len(ids) > 1 else cell)
        rows.append((family, "; ".join(parts)))
    return rows


def command_key_rows(pjl, printer, environment):
    keys = []
    with open(ALL_KEYS_BASE, encoding="ascii") as base:
        for line in base:
            found = re.match(r"@PJL SET (\w+) = ", line)
            if found and found.group(1) not in keys:
                keys.append(found.group(1))
    arguments = [printer, "--base", ALL_KEYS_BASE]
    for key in keys:
        arguments += ["--values", key]
    output = run(pjl, arguments, environment, accept=(0, 1))
    values = dict(re.findall(r"^values (\w+): (.*)$", output, re.M))
    return [(key, values.get(key, "not answered")) for key in keys]


def device_scripts():
    """{driver name: device script} for the models whose device has a script.

    The driver data ini's [Models] section names each driver's model as its
    device reports it; a device script names the model it answers as."""
    with open(DRIVER_DATA_INI, encoding="latin-1") as ini:
        text = ini.read()
    section = re.search(r"^\[Models\]\s*\n((?:[^\[\n;][^\n]*\n)*)", text, re.M)
    drivers = {}
    if section:
        for line in section.group(1).splitlines():
            driver, _, device_model = line.partition("=")
            drivers[device_model.strip()] = driver.strip()
    scripts = {}
    for name in sorted(os.listdir(SCRIPTS)):
        if not name.endswith("_device.script"):
            continue
        path = os.path.join(SCRIPTS, name)
        with open(path, encoding="utf-8") as script:
            found = re.search(r'^model "([^"]+)"', script.read(), re.M)
        if found and found.group(1) in drivers:
            scripts[drivers[found.group(1)]] = path
    return scripts


def printer_offers(host, api, pjl, printer, environment, folder, asks=True):
    # The first opening of the device sheet of a printer without a device
    # asks to check the installable options (`asks`); a printer with one
    # asks its device instead.
    opening = "answer OK\n" if asks else ""
    device = sheet_tabs(host, printer, "--printer", opening + "texts\ncancel\n", environment, folder)
    document = sheet_tabs(host, printer, "--document", "texts\ncancel\n", environment, folder)
    return {
        "Sheets": [("Document sheet", ", ".join(document)), ("Device sheet", ", ".join(device))],
        "Capabilities": capability_rows(api, printer, environment),
        "Command keys": command_key_rows(pjl, printer, environment),
    }


def model_offers(binaries):
    """[(column, {section: [(row, cell)]})]: each model the package installs,
    as added and with its device's options."""
    host, api, pjl = (os.path.join(binaries, name) for name in ("tqdxhost", "tqdxapi", "tqdxpjl"))
    with tempfile.TemporaryDirectory(prefix="tqdx-model-table-") as folder:
        environment = dict(os.environ, TQDX_MACHINE_ROOT=os.path.join(folder, "machine"))
        run(host, ["init"], environment)
        installed = run(host, ["install-driver"], environment)
        models = re.findall(r"^driver \"([^\"]+)\" installed", installed, re.M)
        if not models:
            raise RunError(f"install-driver named no driver:\n{installed}")
        scripts = device_scripts()
        offers = []
        for model in models:
            run(host, ["add-printer", model, "--driver", model], environment)
            offers.append((model, printer_offers(host, api, pjl, model, environment, folder)))
            script = scripts.get(model)
            if script is None:
                continue
            equipped = model + " with options"
            run(host, ["add-printer", equipped, "--driver", model], environment)
            run(host, ["device", equipped, "--script", script], environment)
            offers.append((f"{model}, every option ({os.path.basename(script)})",
                           printer_offers(host, api, pjl, equipped, environment, folder, asks=False)))
        return offers


def markdown(offers):
    models = [model for model, _ in offers]
    lines = ["| | " + " | ".join(models) + " |", "|---|" + "---|" * len(models)]
    for section, rows in offers[0][1].items():
        lines.append(f"| **{section}** |" + " |" * len(models))
        for index, (row, _) in enumerate(rows):
            cells = [sections[section][index][1] for _, sections in offers]
            # A key no model answers with a value (the keys of what the
            # printer reports) is left out.
            if section == "Command keys" and all(cell == "(none)" for cell in cells):
                continue
            lines.append(f"| {row} | " + " | ".join(cell.replace("|", "\\|") for cell in cells) + " |")
    return "\n".join(lines) + "\n"


def page_table(text):
    start, end = text.find(BEGIN), text.find(END)
    if start < 0 or end < start:
        return None
    return text[start + len(BEGIN):end].strip("\n") + "\n"


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True, help="the folder of the built tqdxhost, tqdxapi and tqdxpjl")
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--write", metavar="PAGE", help="put the table between the page's marks")
    mode.add_argument("--check", metavar="PAGE", help="exit 1 when the page's table is not the run's")
    arguments = parser.parse_args(argv)
    try:
        table = markdown(model_offers(arguments.bin))
    except (RunError, OSError) as error:
        print(f"model_table: {error}", file=sys.stderr)
        return 2
    page = arguments.write or arguments.check
    if page is None:
        sys.stdout.write(table)
        return 0
    with open(page, encoding="utf-8") as source:
        text = source.read()
    shown = page_table(text)
    if shown is None:
        print(f"model_table: {page} has no model table between its marks", file=sys.stderr)
        return 2
    if arguments.check:
        if shown == table:
            return 0
        print(f"model_table: the table in {page} is not what the run gives; run\n"
              f"  tools/model_table.py --bin {arguments.bin} --write {page}\nthe run gives:\n{table}",
              file=sys.stderr)
        return 1
    start = text.find(BEGIN) + len(BEGIN)
    with open(page, "w", encoding="utf-8") as out:
        out.write(text[:start] + "\n" + table + text[text.find(END):])
    return 0


if __name__ == "__main__":
    sys.exit(main())
