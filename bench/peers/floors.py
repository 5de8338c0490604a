#!/usr/bin/env python3
"""Prints floors.sh's results as a Markdown table.

Arguments: the results file (lines "LABEL SECONDS MAX_RSS_KB", labels "SIZE/OP" and "all/kdf") and the
cipher's rate in memory in bytes per second. Each figure's floor is one key derivation plus the larger
of the cipher's time for the bytes and dd's time to write them (without sync; the synced floor is
shown beside it). "pipe / file" is the pipe's median over the same operation's by name.
"""
import statistics
import sys

from results import read_results

SIZES = {"1MiB": 1 << 20, "64MiB": 64 << 20, "1GiB": 1 << 30, "4GiB": 4 << 30}
OPS = ["encrypt", "pipe-encrypt", "decrypt", "pipe-decrypt"]


def main(path, gcm_rate):
    times, peaks = read_results(path)
    med = {label: statistics.median(values) for label, values in times.items()}
    kdf = med["all/kdf"]
    print(f"Floors: key derivation {kdf:.3f} s (velmora-evp-baseline, empty input);"
          f" AES-256-GCM in memory {gcm_rate / 1e9:.2f} GB/s (openssl speed, 102400-byte blocks)")
    print()
    print("| size | operation | median s | floor s | ratio to floor | synced floor s | ratio | pipe / file | peak RSS MiB | runs |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    for size, n in SIZES.items():
        if f"{size}/encrypt" not in med:
            continue
        cipher = n / gcm_rate
        floor = kdf + max(cipher, med[f"{size}/dd"])
        synced = kdf + max(cipher, med[f"{size}/dd-fsync"])
        for op in OPS:
            label = f"{size}/{op}"
            t = med[label]
            versus = f"{t / med[label.replace('pipe-', '')]:.2f}" if op.startswith("pipe-") else "-"
            print(f"| {size} | {op} | {t:.3f} | {floor:.3f} | {t / floor:.2f} | {synced:.3f} | {t / synced:.2f}"
                  f" | {versus} | {peaks[label] / 1024:.1f} | {len(times[label])} |")
    print()
    print("dd medians: " + ", ".join(f"{s} {med[f'{s}/dd']:.3f} s / {med[f'{s}/dd-fsync']:.3f} s synced"
                                     for s in SIZES if f"{s}/dd" in med))


if __name__ == "__main__":
    main(sys.argv[1], float(sys.argv[2]))
