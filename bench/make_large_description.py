#!/usr/bin/env python3
"""Writes a large synthetic model description for the description benchmarks.

The description has the statement syntax of data/model/TQDX4500.TDD: 200
PickOne items of 10 values each (real setting items and value names of the
model's name tables, so that the compiler binds every name), and 1,500 rule
statements: 900 Judge conditions (600 comparisons, 300 joining two of them),
200 Item statements (a per-value entry for each value of each item), 100
Action and 100 Transact statements and 200 Exclusive entries (one per item,
in ten Exclusive statements). The output is the same for the same tables:
the choices come from a fixed seed.

    make_large_description.py --data data/model --out build/TQDXLARGE.TDD
"""

import argparse
import os
import random
import sys

ITEMS = 200
VALUES = 10
SIMPLE_JUDGES = 600
JOINED_JUDGES = 300
ACTIONS = 100
TRANSACTS = 100
EXCLUSIVE_PER_STATEMENT = 20
SEED = 4500


def read_table(path):
    """Rows of a tab-separated table of the model data as dicts."""
    with open(path, encoding="utf-8", errors="replace") as table:
        lines = [line.rstrip("\n") for line in table if not line.startswith("#")]
    header = lines[0].split("\t")
    return [dict(zip(header, line.split("\t"))) for line in lines[1:] if line]


def pick_items(data):
    """Up to ITEMS setting items with a symbol name and an integer field,
    those with the most value names of their own first, then the value names
    the compiler resolves (the first row of a name wins)."""
    symbols = {}
    for row in read_table(os.path.join(data, "symbols.tsv")):
        if row["item"] != "0" and row["name"].startswith("ZKP_"):
            symbols.setdefault(int(row["item"]), row["name"])
    value_of = {}
    own_values = {}
    for row in read_table(os.path.join(data, "enum_names.tsv")):
        if row["name"] in value_of:
            continue
        value_of[row["name"]] = int(row["ui_value"])
        if row["kind"] == "1" and row["item"] != "0":
            own_values.setdefault(int(row["item"]), []).append(row["name"])
    candidates = []
    for row in read_table(os.path.join(data, "items.tsv")):
        number = int(row["number"])
        # Integer fields without special handling; the free paper size
        # items choose their node by a rule of their own.
        if row["type_code"] not in ("1", "2", "3", "4", "5", "6") or row["special"] != "0":
            continue
        if number not in symbols or number in (342, 343):
            continue
        candidates.append(number)
    candidates.sort(key=lambda n: (-len(own_values.get(n, [])), n))
    return [(n, symbols[n], own_values.get(n, [])) for n in candidates[:ITEMS]], value_of


def value_lists(items, value_of, rng):
    """VALUES names of distinct values per item: its own names first, then
    names of other items' values."""
    pool = sorted(value_of)
    lists = []
    for _number, _symbol, own in items:
        names, seen = [], set()
        for name in own + rng.sample(pool, len(pool)):
            if value_of[name] in seen or value_of[name] == 0:
                continue
            seen.add(value_of[name])
            names.append(name)
            if len(names) == VALUES:
                break
        lists.append(names)
    return lists


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", required=True, help="the model data folder (data/model)")
    parser.add_argument("--out", required=True, help="the description to write")
    args = parser.parse_args()

    rng = random.Random(SEED)
    items, value_of = pick_items(args.data)
    if len(items) < ITEMS:
        sys.exit("the model tables have only %d items that fit" % len(items))
    values = value_lists(items, value_of, rng)
    if any(len(names) < VALUES for names in values):
        sys.exit("the model tables have too few value names")

    out = ["*% Synthetic model description for the description benchmarks.",
           "*% Written by bench/make_large_description.py; do not edit.", "",
           "*FileVersion: 7.82", '*UIResDLLName: "TQDXUS.DLL"', ""]
    for i, (_number, symbol, _own) in enumerate(items):
        out.append("*OpenUI *%s: PickOne" % symbol)
        out.append('*OptionCommand: {"@PJL SET ITEM%d = " " <0D0A>"}' % i)
        for j, name in enumerate(values[i]):
            out.append('*%s %s: "V%d"' % (symbol, name, j))
        out.append("*Default%s: %s" % (symbol, values[i][0]))
        out.append("*CloseUI")
    out.append("")

    operators = ["==", "!=", ">=", "<="]
    for judge in range(1, SIMPLE_JUDGES + 1):
        i = rng.randrange(ITEMS)
        out.append("*Judge %d=Judge%dName: %s %s %s" %
                   (judge, judge, items[i][1], rng.choice(operators), rng.choice(values[i])))
    for judge in range(SIMPLE_JUDGES + 1, SIMPLE_JUDGES + JOINED_JUDGES + 1):
        first, second = rng.sample(range(1, SIMPLE_JUDGES + 1), 2)
        out.append("*Judge %d=Judge%dName: (Judge%dName %s Judge%dName)" %
                   (judge, judge, first, rng.choice(["&&", "||"]), second))
    judges = SIMPLE_JUDGES + JOINED_JUDGES

    def judge_or_null(chance):
        return "Judge%dName" % rng.randint(1, judges) if rng.random() < chance else "NULL"

    for i in range(ITEMS):
        entries = " ".join("{ %s %s %s %s }" % (name, judge_or_null(0.5), judge_or_null(0.25), judge_or_null(0.05))
                           for name in values[i])
        out.append("*Item %d=Values%d: { %s }" % (i + 1, i + 1, entries))
    for action in range(1, ACTIONS + 1):
        targets = rng.sample(range(ITEMS), 2)
        out.append("*Action %d=Action%d: { %s }" %
                   (action, action, " ".join("%s %s" % (items[t][1], rng.choice(values[t])) for t in targets)))
    for transact in range(1, TRANSACTS + 1):
        out.append("*Transact %d=Transact%d: { %s Action%d }" %
                   (transact, transact, judge_or_null(0.8), rng.randint(1, ACTIONS)))
    for start in range(0, ITEMS, EXCLUSIVE_PER_STATEMENT):
        out.append("*Exclusive: {")
        for i in range(start, start + EXCLUSIVE_PER_STATEMENT):
            transact = "Transact%d" % rng.randint(1, TRANSACTS) if rng.random() < 0.5 else "NULL"
            out.append("  { %s %s %s Values%d NULL %s NULL %s }" %
                       (items[i][1], judge_or_null(0.05), judge_or_null(0.2), i + 1, transact, judge_or_null(0.05)))
        out.append("}")
    out.append("")

    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with open(args.out, "w", encoding="ascii", newline="\r\n") as description:
        description.write("\n".join(out))


if __name__ == "__main__":
    main()
