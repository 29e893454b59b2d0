#!/usr/bin/env python3
"""The closing table of `make bench`: every benchmark, its figure, its one
target and whether it was met.

Reads a folder the runner filled: NAME.json, the JSON output of each
benchmark program (a benchmark states its target in the counters `figure`,
`target` and `met`, its label naming the unit; see bench/verdict.h), and
NAME.txt, what the program or part printed, whose lines
`verdict: BENCHMARK FIGURE TARGET UNIT... met|missed` state the targets of the
parts that are no Google benchmark (and of programs that settle theirs after
the run). A benchmark labelled "reference" is another's reference, not listed.
A benchmark that states no target, or stopped with an error, is listed as such.

    bench_table.py FOLDER      prints the table; exits 0 (a miss is a finding)
"""
import json
import os
import sys


def rows_of(folder):
    rows = []
    names = sorted({os.path.splitext(f)[0] for f in os.listdir(folder) if f.endswith((".json", ".txt"))})
    for program in names:
        stated = set()
        text_path = os.path.join(folder, program + ".txt")
        if os.path.exists(text_path):
            with open(text_path, encoding="utf-8", errors="replace") as text:
                for line in text:
                    if not line.startswith("verdict: "):
                        continue
                    words = line.split()
                    if len(words) < 6 or words[-1] not in ("met", "missed"):
                        continue
                    name, figure, target = words[1], words[2], words[3]
                    unit = " ".join(words[4:-1])
                    rows.append((program, name, float(figure), float(target), unit, words[-1]))
                    stated.add(name)
        json_path = os.path.join(folder, program + ".json")
        data = None
        if os.path.exists(json_path):
            try:
                with open(json_path, encoding="utf-8") as f:
                    data = json.load(f)
            except ValueError:
                data = None
        if data is None:
            if not stated:
                rows.append((program, "(program)", None, None, "", "no verdict: see its output"))
            continue
        for run in data.get("benchmarks", []):
            if run.get("run_type") == "aggregate":
                continue
            name = run.get("run_name", run.get("name", "")).split("/")[0]
            if name in stated or run.get("label") == "reference":
                continue
            if run.get("error_occurred"):
                rows.append((program, name, None, None, "", "not run: " + run.get("error_message", "")))
            elif "figure" in run and "target" in run:
                rows.append((program, name, run["figure"], run["target"], run.get("label", ""),
                             "met" if run.get("met") == 1 else "missed"))
            elif not stated:
                rows.append((program, name, None, None, "", "no target stated"))
    return rows


def number(value):
    if value is None:
        return ""
    if value == 0 or abs(value) >= 100:
        return "%.0f" % value
    if abs(value) >= 10:
        return "%.1f" % value
    return "%.2f" % value


def main():
    folder = sys.argv[1]
    rows = rows_of(folder)
    width = max([len(p) + len(n) + 1 for p, n, *_ in rows] + [9])
    print("%-*s %12s %12s  %-28s %s" % (width, "benchmark", "figure", "target", "unit", "verdict"))
    for program, name, figure, target, unit, verdict in rows:
        print("%-*s %12s %12s  %-28s %s" % (width, program + " " + name, number(figure),
                                             "" if target is None else "<= " + number(target), unit, verdict))
    met = sum(1 for r in rows if r[5] == "met")
    missed = sum(1 for r in rows if r[5] == "missed")
    print("%d benchmarks: %d met, %d missed, %d without a verdict" % (len(rows), met, missed, len(rows) - met - missed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
