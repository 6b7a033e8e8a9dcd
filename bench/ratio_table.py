#!/usr/bin/env python3
"""Prints the ratio table of a benchmark run.

Reads the JSON output of every benchmark program (one <program>.json per
program in the results folder, as bench/run.sh writes them) and the mapping
of bench/ratios.tsv, and prints one row per ratio: the figure's time, the
baseline's time, their ratio, the goal and whether the ratio meets it.

Times are CPU time per iteration by default (steadier on a shared machine):
a benchmark's cpu_time, or for one that times only a step of each iteration
its "step_cpu_s" counter, or wall time for one that runs across processes
(its name ends in "/real_time"). The last column is the same ratio in wall
time, which shows where a step waits. With --wall the wall times decide.

    ratio_table.py --table bench/ratios.tsv --results build/release/bench-results
"""

import argparse
import json
import os
import re
import sys
from fractions import Fraction

SUFFIX = re.compile(r"/(manual_time|real_time|iterations:\d+|min_time:[0-9.]+|repeats:\d+|threads:\d+)(?=/|$)")
UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def benchmark_key(name):
    """A benchmark's name without the suffixes Google Benchmark adds."""
    return SUFFIX.sub("", name)


def read_table(path):
    rows = []
    with open(path, encoding="utf-8") as table:
        lines = [line.rstrip("\n") for line in table if line.strip() and not line.startswith("#")]
    header = lines[0].split("\t")
    for number, line in enumerate(lines[1:], start=2):
        fields = line.split("\t")
        if len(fields) != len(header):
            sys.exit("%s: row %d has %d fields, not %d" % (path, number, len(fields), len(header)))
        rows.append(dict(zip(header, fields)))
    return rows


def read_results(folder):
    """{program: {benchmark key: entry}} of every JSON file in the folder."""
    results = {}
    for file in sorted(os.listdir(folder)):
        if not file.endswith(".json"):
            continue
        try:
            with open(os.path.join(folder, file), encoding="utf-8") as output:
                entries = json.load(output).get("benchmarks", [])
        except (OSError, ValueError):
            continue
        results[file[:-len(".json")]] = {benchmark_key(entry["name"]): entry for entry in entries
                                         if entry.get("run_type", "iteration") == "iteration"}
    return results


def seconds(entry, wall):
    """The time of one iteration of a benchmark, in seconds."""
    scale = UNIT_SECONDS[entry.get("time_unit", "ns")]
    if wall or entry["name"].endswith("/real_time"):
        return entry["real_time"] * scale
    if "step_cpu_s" in entry:
        return entry["step_cpu_s"]
    return entry["cpu_time"] * scale


def parse_goal(goal):
    """The upper bound of a goal ("<= 20", "<= 1/100"), or None for "-"."""
    goal = goal.strip()
    if goal == "-":
        return None
    match = re.fullmatch(r"<=\s*([0-9./]+)", goal)
    if not match:
        sys.exit("goal %r is not of the form '<= N'" % goal)
    return float(Fraction(match.group(1)))


def show_time(value):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6)):
        if value >= scale:
            return "%.3g %s" % (value / scale, unit)
    return "%.3g ns" % (value / 1e-9)


def show_ratio(value):
    return "%.3g" % value


def row_of(mapping, results, wall):
    """The printed fields of one mapping row."""
    goal = parse_goal(mapping["goal"])
    program = results.get(mapping["program"], {})
    sides = []  # (entry, per) of the figure and the baseline
    texts = []
    for name, per in ((mapping["figure"], mapping["figure_per"]), (mapping["baseline"], mapping["baseline_per"])):
        entry = program.get(name)
        if entry is None:
            texts.append("not run")
        elif entry.get("error_occurred"):
            texts.append("error: " + entry.get("error_message", "?"))
        else:
            sides.append((entry, float(per)))
            texts.append(show_time(seconds(entry, wall) / float(per)))
    if len(sides) < 2:
        return [mapping["measure"]] + texts + ["", mapping["goal"], "-" if goal is None else "not run", ""]

    def ratio(by_wall):
        (figure, figure_per), (baseline, baseline_per) = sides
        below = seconds(baseline, by_wall) / baseline_per
        return (seconds(figure, by_wall) / figure_per) / below if below > 0 else float("inf")

    value = ratio(wall)
    holds = "-" if goal is None else ("yes" if value <= goal else "no")
    return [mapping["measure"]] + texts + [show_ratio(value), mapping["goal"], holds, show_ratio(ratio(not wall))]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--table", required=True, help="the mapping of ratios (bench/ratios.tsv)")
    parser.add_argument("--results", required=True, help="the folder of the programs' JSON output")
    parser.add_argument("--wall", action="store_true", help="judge by wall time instead of CPU time")
    args = parser.parse_args()

    results = read_results(args.results)
    if not results:
        sys.exit("no benchmark results in %s" % args.results)
    header = ["measure", "figure", "baseline", "ratio", "goal", "holds", "cpu ratio" if args.wall else "wall ratio"]
    rows = [row_of(mapping, results, args.wall) for mapping in read_table(args.table)]
    widths = [max(len(row[i]) for row in [header] + rows) for i in range(len(header))]

    def line(row):
        return "  ".join(field.ljust(width) for field, width in zip(row, widths)).rstrip()

    print("Times are %s time per iteration; the last column is the ratio in %s time." %
          (("wall", "CPU") if args.wall else ("CPU", "wall")))
    print(line(header))
    print(line(["-" * width for width in widths]))
    for row in rows:
        print(line(row))
    judged = [row for row in rows if row[5] in ("yes", "no")]
    held = sum(1 for row in judged if row[5] == "yes")
    missing = sum(1 for row in rows if row[5] == "not run")
    print("\n%d of %d goals hold%s." % (held, len(judged), ", %d not run" % missing if missing else ""))


if __name__ == "__main__":
    main()
