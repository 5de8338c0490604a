#!/usr/bin/env python3
"""Prints floors.sh's results as one Markdown block: the floors, then every figure beside them.

Arguments: the results file (lines "LABEL SECONDS MAX_RSS_KB"; labels "all/kdf", "SIZE/OP" for dd,
dd-fsync, pipe-dd, pipe-dd-fsync and velmora-cli's operations, "SIZE/window-OP" for the file window's clicks and
"text/KIND/CHARS/OP" for the text window's) and the cipher's rate in memory in bytes per second.

Each figure's floor is one key derivation plus the larger of the cipher's time for the bytes and dd's
time to write them (for the piped rows, dd's time with the bytes coming through the same pipe from
cat, which costs this machine's kernel more than reading the file); the synced floor takes dd with
conv=fsync. velmora-cli and the window sync what they write, so the synced floor is the one their
target is set against. A ratio between two
operations ("pipe / file", "window / CLI") is the median of that ratio within each round, whose runs
were next to each other, so that a load that comes and goes cancels out. The targets beside the
figures: a pipe encrypts within 1.15x of the same file by name (beside it, what the pipe alone costs
dd: its synced write through the pipe over the same from the file); velmora-cli's encrypt and decrypt of
1 GiB within 1.25x of their synced floor; the window within 1.10x of velmora-cli; the text window's
Encrypt and Decrypt of a 20 M-character text each under 2 s with a peak under 8 times its UTF-16
size; velmora-cli's peak memory flat, under 16 MiB.
"""
import re
import statistics
import sys

from results import read_results

OPS = ["encrypt", "pipe-encrypt", "window-encrypt", "decrypt", "pipe-decrypt", "window-decrypt"]
NAMES = {"encrypt": "encrypt", "pipe-encrypt": "encrypt from a pipe", "window-encrypt": "window Encrypt",
         "decrypt": "decrypt", "pipe-decrypt": "decrypt from a pipe", "window-decrypt": "window Decrypt"}
TEXTS = {"lines": "many lines", "line": "one line"}
PIPE_TARGET, FLOOR_TARGET, WINDOW_TARGET = 1.15, 1.25, 1.10
TEXT_CHARS, TEXT_SECONDS, TEXT_PEAK, CLI_PEAK_MIB = "20000000", 2.0, 8.0, 16


def size_bytes(size):
    number, unit = re.fullmatch(r"(\d+)([MG])iB", size).groups()
    return int(number) << (20 if unit == "M" else 30)


def judged(text, ok):
    return f"{text}: {'met' if ok else 'missed'}"


def same_round(times, label, over):
    """The median of the runs' ratios to OVER's runs of the same round."""
    return statistics.median(a / b for a, b in zip(times[label], times[over]))


def cli_rows(times, peaks, med, gcm_rate):
    sizes = sorted({label.split("/")[0] for label in med
                    if label.count("/") == 1 and label.endswith("/encrypt")}, key=size_bytes)
    print("| size | operation | median s | floor s | × floor | synced floor s | × synced | pipe / file"
          " | window / CLI | peak RSS MiB | runs | target |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|")
    for size in sizes:
        cipher = size_bytes(size) / gcm_rate
        for op in OPS:
            label = f"{size}/{op}"
            if label not in med:
                continue
            # A piped row's write comes through the pipe, where dd was measured through one too.
            through = "pipe-" if op.startswith("pipe-") and f"{size}/pipe-dd" in med else ""
            floor = med["all/kdf"] + max(cipher, med[f"{size}/{through}dd"])
            synced = med["all/kdf"] + max(cipher, med[f"{size}/{through}dd-fsync"])
            t = med[label]
            plain = label.replace("pipe-", "").replace("window-", "")
            pipe = window = "-"
            target = ""
            if op.startswith("pipe-"):
                pipe = f"{same_round(times, label, plain):.2f}"
                if op == "pipe-encrypt":
                    target = judged(f"≤ {PIPE_TARGET:.2f}× file", float(pipe) <= PIPE_TARGET)
                    if through:
                        dd = same_round(times, f"{size}/pipe-dd-fsync", f"{size}/dd-fsync")
                        target += f" (dd: {dd:.2f}×)"
            elif op.startswith("window-"):
                window = f"{same_round(times, label, plain):.2f}"
                target = judged(f"≤ {WINDOW_TARGET:.2f}× CLI", float(window) <= WINDOW_TARGET)
            elif size == "1GiB":
                target = judged(f"≤ {FLOOR_TARGET:.2f}× synced floor", t / synced <= FLOOR_TARGET)
            print(f"| {size} | {NAMES[op]} | {t:.3f} | {floor:.3f} | {t / floor:.2f} | {synced:.3f}"
                  f" | {t / synced:.2f} | {pipe} | {window} | {peaks[label] / 1024:.1f} | {len(times[label])}"
                  f" | {target} |")
    cli = [peaks[f"{s}/{op}"] / 1024 for s in sizes for op in OPS
           if not op.startswith("window-") and f"{s}/{op}" in med]
    print()
    low, high = f"{min(cli):.1f}", f"{max(cli):.1f}"
    span = low if low == high else f"{low} to {high}"
    print(f"velmora-cli's peak memory: {span} MiB at every size and way"
          f" ({judged(f'flat, under {CLI_PEAK_MIB} MiB', max(cli) < CLI_PEAK_MIB)}).")


def text_rows(times, peaks, med):
    texts = sorted({tuple(label.split("/")[1:3]) for label in med if label.startswith("text/")},
                   key=lambda t: (int(t[1]), t[0] != "lines"))
    if not texts:
        return
    print()
    print("| text window | characters | Encrypt s | Decrypt s | peak MiB | peak / UTF-16 | runs | target |")
    print("|---|---:|---:|---:|---:|---:|---:|---|")
    for kind, chars in texts:
        label = f"text/{kind}/{chars}/"
        enc, dec = med[label + "encrypt"], med[label + "decrypt"]
        peak = max(peaks[label + "encrypt"], peaks[label + "decrypt"]) * 1024
        multiple = peak / (2 * int(chars))
        missed = [what for what, ok in (("Encrypt", enc < TEXT_SECONDS), ("Decrypt", dec < TEXT_SECONDS),
                                        ("peak", multiple < TEXT_PEAK)) if not ok]
        target = f"< {TEXT_SECONDS:g} s each, peak < {TEXT_PEAK:g}×: "
        target += f"missed ({', '.join(missed)})" if missed else "met"
        # The targets are for 20 M characters; a smaller text is mostly the window's own memory.
        if chars != TEXT_CHARS:
            target = "-"
        print(f"| {TEXTS[kind]} | {int(chars) / 1e6:g} M | {enc:.3f} | {dec:.3f} | {peak / 2**20:.1f}"
              f" | {multiple:.2f} | {len(times[label + 'encrypt'])}"
              f" | {target} |")


def main(path, gcm_rate):
    times, peaks = read_results(path)
    med = {label: statistics.median(values) for label, values in times.items()}
    sizes = sorted({label.split("/")[0] for label in med if label.endswith("/dd")}, key=size_bytes)
    print(f"Floors: key derivation {med['all/kdf']:.3f} s (velmora-evp-baseline, empty input);"
          f" AES-256-GCM in memory {gcm_rate / 1e9:.2f} GB/s (openssl speed, 102400-byte blocks);"
          " writing with dd, plain / conv=fsync: "
          + ", ".join(f"{s} {med[f'{s}/dd']:.3f} / {med[f'{s}/dd-fsync']:.3f} s" for s in sizes)
          + (("; the same through a pipe from cat: "
              + ", ".join(f"{s} {med[f'{s}/pipe-dd']:.3f} / {med[f'{s}/pipe-dd-fsync']:.3f} s" for s in sizes))
             if all(f"{s}/pipe-dd" in med for s in sizes) else "") + ".")
    print()
    cli_rows(times, peaks, med, gcm_rate)
    text_rows(times, peaks, med)


if __name__ == "__main__":
    main(sys.argv[1], float(sys.argv[2]))
