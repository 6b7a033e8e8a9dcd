#!/usr/bin/env python3
"""Generates the device-code tables of the bidirectional query from data/model/device_codes.tsv.

A row names its table, a device code and the table's values; item columns
are item names of data/model/items.tsv. The generator refuses tables that
break their rules: the row count of each table, codes that fit 32 bits,
values that fit 16 bits and are never 0 (0 ends a runtime table), known
item names, tray rows whose five items belong to one tray slot, and
installed-option rows whose option is an output option, named once, with two
output-tray values above the ones the common area's fixed codes name, no
value both a first and a second tray.

Output (a source and its header): one array of {value, device code} rows per lookup (the option
items; each tray column of the model's and the generic tray table; the
paper, rotated-paper and media maps), each closed by the end row {0, 0},
the tray priority list with its length, and the installed-option rows
{option item, first tray, second tray} closed by the row {-1, 0, 0}.

    python3 tools/gen/gen_device_codes.py --data data/model/device_codes.tsv \
        --items data/model/items.tsv --out <build>/device_code_rows.cpp \
        --out-header <build>/device_code_rows.h
    python3 tools/gen/gen_device_codes.py --data ... --items ... --check
"""
import argparse
import os
import sys

# table -> (rows, values per row)
TABLES = {
    "option": (11, 1),
    "tray-model": (6, 6),
    "tray-generic": (16, 6),
    "paper": (67, 1),
    "paper-rotated": (38, 1),
    "media": (65, 1),
    "priority": (24, 0),
    "installed-option": (35, 2),
}

# Installed-option rows: the output option items they may name, and the
# output-tray values they may bring (0-23 are the trays of the common area's
# fixed codes; the item is 16 bits wide and signed).
OUTPUT_OPTION_ITEMS = (10046, 10109)
INSTALLED_TRAY_VALUES = (24, 32767)

# First item of each tray column (slot 0); slot n is first + n, n 0-31.
TRAY_COLUMNS = (
    ("present", 10111),
    ("orientation", 10143),
    ("paper", 10175),
    ("media", 10207),
    ("lock", 10239),
)
TRAY_SLOTS = 32

# Runtime array names: tray tables per column, the rest per table.
ARRAYS = {
    "option": "kOptionItems",
    "paper": "kPaperSizes",
    "paper-rotated": "kRotatedPaperSizes",
    "media": "kMediaTypes",
}
TRAY_ARRAYS = {
    "tray-model": ("kModelTrayPresent", "kModelTrayOrient", "kModelTrayPaper", "kModelTrayMedia",
                   "kModelTrayLock", "kModelTrayValue"),
    "tray-generic": ("kGenericTrayPresent", "kGenericTrayOrient", "kGenericTrayPaper", "kGenericTrayMedia",
                     "kGenericTrayLock", "kGenericTrayValue"),
}


class DataError(Exception):
    pass


def fail(where, message):
    raise DataError(f"{where}: {message}")


def read_item_names(path):
    """Field name -> item number of the item dictionary."""
    names = {}
    header_seen = False
    with open(path, encoding="utf-8") as source:
        for line in source:
            line = line.rstrip("\n").rstrip("\r")
            if not line.strip() or line.startswith("#"):
                continue
            if not header_seen:
                header_seen = True
                continue
            cells = line.split("\t")
            if len(cells) > 1 and cells[1]:
                names[cells[1]] = int(cells[0])
    return names


def number(where, text, low, high, what):
    try:
        value = int(text, 0)
    except ValueError:
        fail(where, f"{what} is not a number: {text!r}")
    if not low <= value <= high:
        fail(where, f"{what} {value} outside {low}..{high}")
    return value


def item(where, name, names):
    if name not in names:
        fail(where, f"unknown item {name!r}")
    return names[name]


def read_tables(path, names):
    tables = {name: [] for name in TABLES}
    header_seen = False
    with open(path, encoding="utf-8") as source:
        for line_number, line in enumerate(source, 1):
            where = f"{os.path.basename(path)}:{line_number}"
            line = line.rstrip("\n").rstrip("\r")
            if not line.strip() or line.startswith("#"):
                continue
            if not header_seen:
                header_seen = True
                if line.split("\t")[:2] != ["table", "code"]:
                    fail(where, "the header names the columns table and code first")
                continue
            cells = line.split("\t")
            table = cells[0]
            if table not in TABLES:
                fail(where, f"unknown table {table!r}")
            _, width = TABLES[table]
            if len(cells) != 2 + width:
                fail(where, f"a {table} row has {2 + width} cells")
            values = cells[2:]
            if table == "installed-option":
                option = item(where, cells[1], names)
                if not OUTPUT_OPTION_ITEMS[0] <= option <= OUTPUT_OPTION_ITEMS[1]:
                    fail(where, f"{cells[1]} is not an output option item")
                if any(option == row[0] for row in tables[table]):
                    fail(where, f"{cells[1]} has a row already")
                first, second = (number(where, text, *INSTALLED_TRAY_VALUES, "output tray") for text in values)
                if first == second:
                    fail(where, f"the option brings output tray {first} twice")
                tables[table].append((option, [first, second]))
                continue
            code = number(where, cells[1], -(2**31), 2**31 - 1, "device code")
            if table == "option":
                row = (code, [item(where, values[0], names)])
            elif table.startswith("tray-"):
                items = [item(where, name, names) for name in values[:5]]
                slot = items[0] - TRAY_COLUMNS[0][1]
                if not 0 <= slot < TRAY_SLOTS:
                    fail(where, f"{values[0]} is not a tray's present item")
                for (column, first), number_of_item, name in zip(TRAY_COLUMNS, items, values):
                    if number_of_item != first + slot:
                        fail(where, f"{name} is not the {column} item of the tray slot {slot}")
                tray_value = number(where, values[5], 1, 65535, "tray value")
                row = (code, items + [tray_value])
            elif table == "priority":
                row = (code, [])
            else:
                row = (code, [number(where, values[0], 1, 65535, "value")])
            tables[table].append(row)
    if not header_seen:
        fail(path, "no header line")
    for table, (count, _) in TABLES.items():
        if len(tables[table]) != count:
            fail(path, f"table {table} has {len(tables[table])} rows, {count} expected")
    if not tables["tray-model"] and not tables["tray-generic"]:
        fail(path, "no tray table")
    firsts = {values[0] for _, values in tables["installed-option"]}
    seconds = {values[1] for _, values in tables["installed-option"]}
    if firsts & seconds:
        fail(path, f"output tray {min(firsts & seconds)} is both a first and a second tray of installed options")
    return tables


def rows_array(name, rows):
    lines = [f"const DeviceCodeRow {name}[] = {{"]
    for value, code in rows:
        lines.append(f"    {{{value}, {code}}},")
    lines += ["    {0, 0},", "};"]
    return lines


def render(tables):
    declarations = []
    body = []
    for table, name in ARRAYS.items():
        declarations.append(f"extern const DeviceCodeRow {name}[];")
        body += rows_array(name, [(values[0], code) for code, values in tables[table]])
        body.append("")
    for table, names in TRAY_ARRAYS.items():
        for column, name in enumerate(names):
            declarations.append(f"extern const DeviceCodeRow {name}[];")
            body += rows_array(name, [(values[column], code) for code, values in tables[table]])
            body.append("")
    declarations += ["extern const int32_t kTrayPriority[];", "extern const int32_t kTrayPriorityCount;",
                     "extern const InstalledOptionRow kInstalledOptionRows[];",
                     "extern const int32_t kInstalledOptionRowCount;"]
    priority = ", ".join(str(code) for code, _ in tables["priority"])
    body += [f"const int32_t kTrayPriority[] = {{{priority}}};",
             f"const int32_t kTrayPriorityCount = {len(tables['priority'])};", "",
             "const InstalledOptionRow kInstalledOptionRows[] = {"]
    body += [f"    {{{option}, {first}, {second}}}," for option, (first, second) in tables["installed-option"]]
    body += ["    {-1, 0, 0},", "};",
             f"const int32_t kInstalledOptionRowCount = {len(tables['installed-option'])};"]
    header = [
        "// Generated from data/model/device_codes.tsv; do not edit.",
        "#pragma once",
        "",
        "#include <cstdint>",
        "",
        '#include "code64/common/core/model_tables.h"',
        "",
        "namespace device_code_rows {",
        "",
        *declarations,
        "",
        "}  // namespace device_code_rows",
        "",
    ]
    source = [
        "// Generated from data/model/device_codes.tsv; do not edit.",
        '#include "device_code_rows.h"',
        "",
        "namespace device_code_rows {",
        "",
        *body,
        "",
        "}  // namespace device_code_rows",
        "",
    ]
    return "\n".join(header), "\n".join(source)


def write_if_changed(path, text):
    # Leave an unchanged file alone so that its users are not built again.
    if os.path.exists(path):
        with open(path, encoding="utf-8") as old:
            if old.read() == text:
                return
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--data", required=True)
    parser.add_argument("--items", required=True)
    parser.add_argument("--out", help="the rows (C++ source)")
    parser.add_argument("--out-header", help="their declarations")
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    try:
        tables = read_tables(args.data, read_item_names(args.items))
    except DataError as error:
        sys.exit(str(error))
    if args.check:
        return
    if not args.out or not args.out_header:
        sys.exit("--out and --out-header, or --check, are needed")
    header, source = render(tables)
    write_if_changed(args.out_header, header)
    write_if_changed(args.out, source)


if __name__ == "__main__":
    main()
