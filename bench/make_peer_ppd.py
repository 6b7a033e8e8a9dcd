#!/usr/bin/env python3
"""Writes a PostScript printer description of the same size as a model description.

The peer benchmark opens it with the system's printing library beside the
load of the model description it was made from. "The same size" is counted
in the description's own terms: one option for each OpenUI block, one choice
for each of the block's values (at least one, since an option of the peer
format needs a choice), and one UIConstraints line for each rule statement
(Judge, Item, Action and Transact statements and the entries of the
Exclusive statements). For the large synthetic description of
make_large_description.py that is 200 options of 10 choices and 1,500
constraints. Each option's default is the description's default value when
it names one of the block's values. The constraints pair choices of two
options drawn from a fixed seed, so the output is the same for the same
description.

    make_peer_ppd.py --description data/model/TQDX4500.TDD --out build/TQDX4500.PPD
"""

import argparse
import os
import random
import re
import sys

SEED = 4500
RULE_STATEMENTS = ("*Judge ", "*Item ", "*Action ", "*Transact ")
EXCLUSIVE_ENTRY = re.compile(r"\{\s*ZKP_\w+")


class Option:
    def __init__(self, symbol):
        self.symbol = symbol
        self.values = []
        self.default = None


def statements(lines):
    """The description's statements, each as its lines joined: a statement
    starts with "*" in the first column and runs until the next one;
    comments ("*%") are left out."""
    current = None
    for line in lines:
        if line.startswith("*"):
            if current is not None:
                yield current
            current = None if line.startswith("*%") else line
        elif current is not None:
            current += "\n" + line
    if current is not None:
        yield current


def read_description(path):
    """The options (OpenUI blocks with their values and defaults) and the
    number of rule statements of a model description."""
    with open(path, encoding="latin-1") as description:
        lines = description.read().splitlines()
    options, rules, block = [], 0, None
    for statement in statements(lines):
        head = statement.split("\n", 1)[0]
        if head.startswith("*OpenUI *"):
            block = Option(re.split(r"[\s:]", head[len("*OpenUI *"):], maxsplit=1)[0])
            options.append(block)
        elif head.startswith("*CloseUI"):
            block = None
        elif head.startswith(RULE_STATEMENTS):
            rules += 1
        elif head.startswith("*Exclusive"):
            rules += len(EXCLUSIVE_ENTRY.findall(statement))
        elif block is not None and head.startswith("*Default" + block.symbol + ":"):
            block.default = head.split(":", 1)[1].strip()
        elif block is not None and head.startswith("*" + block.symbol + " "):
            name = head[len(block.symbol) + 2:].split(":", 1)[0].strip()
            if name and name not in block.values:
                block.values.append(name)
    return options, rules


def write_ppd(options, rules, name, out_path):
    rng = random.Random(SEED)
    out = ['*PPD-Adobe: "4.3"',
           "*% Peer description of the same size as " + name + ".",
           "*% Written by bench/make_peer_ppd.py; do not edit.",
           '*FormatVersion: "4.3"', '*FileVersion: "1.0"', "*LanguageVersion: English",
           "*LanguageEncoding: ISOLatin1", '*PCFileName: "BENCH.PPD"', '*Manufacturer: "Bench"',
           '*Product: "(Bench)"', '*ModelName: "Bench %s"' % name, '*ShortNickName: "Bench %s"' % name,
           '*NickName: "Bench %s"' % name, '*PSVersion: "(3010.000) 0"', '*LanguageLevel: "3"',
           "*ColorDevice: False", "*DefaultColorSpace: Gray", "*FileSystem: False", '*Throughput: "1"',
           "*TTRasterizer: Type42", ""]
    choices = []
    for i, option in enumerate(options):
        values = option.values or ["VALUE"]
        default = values.index(option.default) if option.default in values else 0
        keyword = "Opt%d" % i
        out.append("*OpenUI *%s/%s: PickOne" % (keyword, option.symbol[:60]))
        out.append("*OrderDependency: %d AnySetup *%s" % (10 + i, keyword))
        out.append("*Default%s: C%d" % (keyword, default))
        for j, value in enumerate(values):
            out.append('*%s C%d/%s: "@PJL SET ITEM%d = V%d<0D0A>"' % (keyword, j, value[:60], i, j))
        out.append("*CloseUI: *%s" % keyword)
        choices.append(len(values))
    out.append("")
    if len(options) >= 2:
        for _ in range(rules):
            first, second = rng.sample(range(len(options)), 2)
            out.append("*UIConstraints: *Opt%d C%d *Opt%d C%d" %
                       (first, rng.randrange(choices[first]), second, rng.randrange(choices[second])))
    out.append("")
    os.makedirs(os.path.dirname(os.path.abspath(out_path)), exist_ok=True)
    with open(out_path, "w", encoding="ascii", newline="\n") as ppd:
        ppd.write("\n".join(out))
    return sum(choices)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--description", required=True, help="the model description to match")
    parser.add_argument("--out", required=True, help="the peer description to write")
    args = parser.parse_args()
    options, rules = read_description(args.description)
    if not options:
        sys.exit("%s has no OpenUI block" % args.description)
    name = os.path.basename(args.description)
    choices = write_ppd(options, rules, name, args.out)
    print("%s: %d options, %d choices, %d constraints" % (os.path.basename(args.out), len(options), choices, rules))


if __name__ == "__main__":
    main()
