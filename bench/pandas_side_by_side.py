#!/usr/bin/env python3
"""Our in-force reader beside pandas.read_csv on one file.

Writes one in-force file in the standard format through the projection
benchmark (which reads it with our reader, keep rule and checks, on one core),
then times pandas.read_csv of the same file with the catalogue's column types,
and prints both rates, their ratio and each side's peak resident set size.

    bench/pandas_side_by_side.py                      # 1,000,000 term rows
    bench/pandas_side_by_side.py --rows 100000 --product fia

Needs the release build (cmake --preset release && cmake --build --preset
release --target qv_bench_projection) and pandas (Debian: python3-pandas).
"""

import argparse
import os
import re
import resource
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_BENCH = os.path.join(HERE, "..", "build", "release", "bench", "qv_bench_projection")


def pandas_types(kinds_path):
    """The read_csv dtype map and date columns for the catalogue's kinds."""
    dtype, dates = {}, []
    with open(kinds_path, encoding="utf-8") as f:
        for line in f:
            name, kind = line.rstrip("\n").split(",")
            if kind == "number":
                dtype[name] = "float64"
            elif kind == "integer":
                dtype[name] = "Int64"  # blanks allowed, as in our files
            elif kind == "date":
                dtype[name] = "string"
                dates.append(name)
            else:  # text, switch, list
                dtype[name] = "string"
    return dtype, dates


def run_ours(bench, rows, product, path):
    out = subprocess.run([bench, str(rows), product, path], check=True, capture_output=True, text=True).stdout
    rate = re.search(r"([0-9.]+) rows/s", out)
    rss = re.search(r"peak RSS ([0-9.]+) MiB", out)
    if not rate or not rss:
        sys.exit("unexpected benchmark output: " + out)
    return float(rate.group(1)), float(rss.group(1)), out.strip()


def run_pandas(path, rows):
    import pandas  # imported here so that the usage message works without it

    dtype, dates = pandas_types(path + ".kinds")
    start = time.perf_counter()
    frame = pandas.read_csv(path, dtype=dtype, parse_dates=dates, date_format="%Y-%m-%d")
    seconds = time.perf_counter() - start
    if len(frame) != rows:
        sys.exit(f"pandas read {len(frame)} rows, expected {rows}")
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
    return rows / seconds, peak, pandas.__version__


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--rows", type=int, default=1_000_000)
    ap.add_argument("--product", choices=["term", "fia"], default="term")
    ap.add_argument("--bench", default=DEFAULT_BENCH)
    args = ap.parse_args()

    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, f"{args.product}.csv")
        ours, ours_rss, line = run_ours(args.bench, args.rows, args.product, path)
        print("ours:   " + line)
        try:
            theirs, theirs_rss, version = run_pandas(path, args.rows)
        except ImportError:
            print("pandas: not installed (Debian: apt-get install python3-pandas); only our figure is given")
            return
        print(f"pandas {version}: {theirs:.0f} rows/s; peak RSS {theirs_rss:.1f} MiB")
        print(f"ratio:  ours {ours / theirs:.2f}x pandas' rate; peak RSS {ours_rss:.1f} MiB against {theirs_rss:.1f} MiB")


if __name__ == "__main__":
    main()
