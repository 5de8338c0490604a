#!/usr/bin/env python3
"""Prints the medians of measure.py's results as a Markdown table.

Lines: "SIZE/OP/TOOL SECONDS MAX_RSS_KB". Ratios are the tool's median time over velmora-cli's for the
same size and operation (above 1: velmora-cli is faster); the baseline's row shows velmora-cli's time
over the bare EVP loop instead.
"""
import statistics
import sys

from results import read_results

SIZES = {"1GiB": 1 << 30, "100MiB": 100 << 20, "1MiB": 1 << 20, "empty": 0}


def main(path):
    times, peaks = read_results(path)

    print("| size | operation | tool | median s (min–max) | MB/s | time / velmora-cli | peak RSS MiB | runs |")
    print("|---|---|---|---:|---:|---:|---:|---:|")
    keys = sorted({tuple(label.split("/")[:2]) for label in times}, key=lambda k: (-SIZES[k[0]], k[1] != "encrypt"))
    for size, op in keys:
        ours = statistics.median(times[f"{size}/{op}/velmora-cli"])
        tools = sorted({label.split("/")[2] for label in times if label.startswith(f"{size}/{op}/")},
                       key=lambda t: (t != "velmora-cli", t == "evp-baseline", statistics.median(times[f"{size}/{op}/{t}"])))
        for tool in tools:
            label = f"{size}/{op}/{tool}"
            median = statistics.median(times[label])
            if tool == "velmora-cli":
                ratio = "1.00"
            elif tool == "evp-baseline":
                ratio = f"velmora-cli / baseline = {ours / median:.3f}"
            else:
                ratio = f"{median / ours:.2f}"
            rate = f"{SIZES[size] / median / 1e6:.0f}" if SIZES[size] else "-"
            spread = f"{median:.3f} ({min(times[label]):.3f}–{max(times[label]):.3f})"
            print(f"| {size} | {op} | {tool} | {spread} | {rate} | {ratio} | {peaks[label] / 1024:.1f} | {len(times[label])} |")


if __name__ == "__main__":
    main(sys.argv[1])
