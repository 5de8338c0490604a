#!/usr/bin/env python3
"""Prints floors.sh's results as one Markdown block: the floors, every figure beside its floor, the
text window.

Argument: the results file (lines "LABEL SECONDS MAX_RSS_KB", one a round for each label, in the order
of the rounds). Labels: "all/kdf" (the key derivation alone), "SIZE/aes" and "SIZE/aes-decrypt" (the cipher in
memory, each way: the decrypting rows and verify are bound by the second),
"SIZE/write-sync", "SIZE/write-stream-sync", "SIZE/write" (the writes), "SIZE/pipe-read" (reading
the bytes from cat through a 1 MiB pipe, alone), "SIZE/copy-out-file/WAY" and
"SIZE/copy-out-null/WAY" (copying a finished file to standard output), velmora-cli's "SIZE/OP",
the file window's "SIZE/window-OP" and the text window's "text/KIND/CHARS/OP".

Each round has its own floors, measured in the same state as its commands, and each ratio is taken
within a round, then the median of the rounds' ratios is shown with their min and max:
  by name, the window, standard output into a file (encrypt):  key derivation + max(cipher, durable
    write), the durable write being the cheaper by median of fsync at the end and write-back started
    as each block is written
  from a pipe: key derivation + max(cipher, durable write, reading the pipe), which velmora-cli does
    on three threads side by side
  standard output into /dev/null (encrypt), verify:  key derivation + cipher
  standard output (decrypt): key derivation + max(cipher, unsynced write of the scratch file) + the
    cheapest copy out (by median) into a synced file or into /dev/null, since nothing goes out before
    the container proved authentic.
The targets: by name within 1.05x of the floor and verify within 1.15x, from 1 GiB on (below, the
start of a process is a good part of the time and the figures are shown without a verdict); from a
pipe within 1.15x (encrypt) and 1.25x (decrypt) of the same by name, the window within 1.10x of
velmora-cli by name, at every size; the text window's Encrypt and Decrypt of a 20 M-character pasted
text each under 2 s with a peak under 8 times its UTF-16 size; velmora-cli's peak memory under
10 MiB at every size and in every way.
"""
import re
import statistics
import sys

from results import read_results

ROWS = [  # label, name, floor, (ratio to, target) or None
    ("encrypt", "encrypt by name", "name", None),
    ("pipe-encrypt", "encrypt from a pipe", "pipe", ("encrypt", 1.15)),
    ("stdout-encrypt-file", "encrypt to stdout, a file", "name", None),
    ("stdout-encrypt-null", "encrypt to stdout, /dev/null", "cipher", None),
    ("window-encrypt", "window Encrypt", "name", ("encrypt", 1.10)),
    ("decrypt", "decrypt by name", "name", None),
    ("pipe-decrypt", "decrypt from a pipe", "pipe", ("decrypt", 1.25)),
    ("stdout-decrypt-file", "decrypt to stdout, a file", "out-file", None),
    ("stdout-decrypt-null", "decrypt to stdout, /dev/null", "out-null", None),
    ("verify", "verify", "cipher", None),
    ("window-decrypt", "window Decrypt", "name", ("decrypt", 1.10)),
]
FLOOR_TARGETS = {"encrypt": 1.05, "decrypt": 1.05, "verify": 1.15}
FLOOR_TARGET_FROM = 1 << 30
TEXTS = {"lines": "many lines", "line": "one line"}
TEXT_CHARS, TEXT_SECONDS, TEXT_PEAK, CLI_PEAK_MIB = "20000000", 2.0, 8.0, 10


def size_bytes(size):
    number, unit = re.fullmatch(r"(\d+)([MG])iB", size).groups()
    return int(number) << (20 if unit == "M" else 30)


def judged(text, ok):
    return f"{text}: {'met' if ok else 'missed'}"


def spread(values, digits=3):
    """The median, with min and max."""
    return (f"{statistics.median(values):.{digits}f} ({min(values):.{digits}f}–{max(values):.{digits}f})")


def ratios(a, b):
    return [x / y for x, y in zip(a, b)]


def best_way(times, size, target):
    """The way of copying out with the least median, and its runs."""
    found = {label.rsplit("/", 1)[1]: runs for label, runs in times.items()
             if label.startswith(f"{size}/copy-out-{target}/")}
    if not found:
        return None, None
    way = min(found, key=lambda w: statistics.median(found[w]))
    return way, found[way]


def durable(times, size):
    """The cheaper (by median) of the two durable writes: fsync at the end, or write-back started as
    each block is written. Its name and its runs."""
    found = {way: times[f"{size}/write-{way}"] for way in ("sync", "stream-sync")
             if f"{size}/write-{way}" in times}
    way = min(found, key=lambda w: statistics.median(found[w]))
    return way, found[way]


def floors(times, size, direction):
    """Each floor of SIZE for one direction ("aes" or "aes-decrypt": its cipher), a value a round."""
    kdf, aes = times["all/kdf"], times.get(f"{size}/{direction}", times[f"{size}/aes"])
    per = {
        "name": [k + max(a, w) for k, a, w in zip(kdf, aes, durable(times, size)[1])],
        "pipe": [k + max(a, w, r) for k, a, w, r in
                 zip(kdf, aes, durable(times, size)[1], times[f"{size}/pipe-read"])],
        "cipher": [k + a for k, a in zip(kdf, aes)],
    }
    scratch = [k + max(a, w) for k, a, w in zip(kdf, aes, times[f"{size}/write"])]
    for target in ("file", "null"):
        way, runs = best_way(times, size, target)
        if runs:
            per[f"out-{target}"] = [s + c for s, c in zip(scratch, runs)]
    return per


def floor_table(times, sizes):
    print(f"Floors: the key derivation alone {spread(times['all/kdf'])} s (one PBKDF2-HMAC-SHA256, 600000"
          " iterations). Per size, in seconds:")
    print()
    print("| size | AES-256-GCM in memory, encrypting | decrypting | write + fsync at the end | write, write-back as it goes"
          " | reading a 1 MiB pipe alone | write, no sync | copy out to a file + fsync | copy out to /dev/null |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    for size in sizes:
        best = durable(times, size)[0]
        cells = [spread(times[f"{size}/aes"]), spread(times.get(f"{size}/aes-decrypt", times[f"{size}/aes"]))]
        cells += [spread(times[f"{size}/write-{way}"]) + (" (floor)" if way == best else "")
                  for way in ("sync", "stream-sync")]
        cells += [spread(times[f"{size}/pipe-read"]), spread(times[f"{size}/write"])]
        for target in ("file", "null"):
            way, runs = best_way(times, size, target)
            cells.append(f"{spread(runs)} {way}" if runs else "-")
        print(f"| {size} | " + " | ".join(cells) + " |")


def cli_rows(times, peaks, sizes):
    print("| size | operation | median s (min–max) | floor s | × floor (min–max) | × by name (min–max)"
          " | peak RSS MiB | runs | target |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---|")
    for size in sizes:
        for label, name, floor_kind, relative in ROWS:
            per = floors(times, size, "aes" if "encrypt" in label else "aes-decrypt")
            runs = times.get(f"{size}/{label}")
            if not runs or floor_kind not in per:
                continue
            to_floor = ratios(runs, per[floor_kind])
            by_name = "-"
            target = ""
            if relative:
                over, most = relative
                within = ratios(runs, times[f"{size}/{over}"])
                by_name = spread(within, 2)
                what = "CLI" if label.startswith("window-") else "by name"
                target = judged(f"≤ {most:.2f}× {what}", statistics.median(within) <= most)
            elif label in FLOOR_TARGETS:
                most = FLOOR_TARGETS[label]
                target = f"≤ {most:.2f}× floor"
                target = (judged(target, statistics.median(to_floor) <= most)
                          if size_bytes(size) >= FLOOR_TARGET_FROM else f"({target} from 1 GiB)")
            print(f"| {size} | {name} | {spread(runs)} | {statistics.median(per[floor_kind]):.3f}"
                  f" | {spread(to_floor, 2)} | {by_name} | {peaks[f'{size}/{label}'] / 1024:.1f}"
                  f" | {len(runs)} | {target} |")
    cli = [peaks[f"{s}/{label}"] / 1024 for s in sizes for label, *_ in ROWS
           if not label.startswith("window-") and f"{s}/{label}" in times]
    print()
    low, high = f"{min(cli):.1f}", f"{max(cli):.1f}"
    span = low if low == high else f"{low} to {high}"
    print(f"velmora-cli's peak memory: {span} MiB at every size and way"
          f" ({judged(f'under {CLI_PEAK_MIB} MiB', max(cli) < CLI_PEAK_MIB)}).")


def text_rows(times, peaks):
    texts = sorted({tuple(label.split("/")[1:3]) for label in times if label.startswith("text/")},
                   key=lambda t: (int(t[1]), t[0] != "lines"))
    if not texts:
        return
    print()
    print("| text window, pasted | characters | Encrypt s (min–max) | Decrypt s (min–max) | peak MiB"
          " | peak / UTF-16 | runs | target |")
    print("|---|---:|---:|---:|---:|---:|---:|---|")
    for kind, chars in texts:
        label = f"text/{kind}/{chars}/"
        enc, dec = times[label + "encrypt"], times[label + "decrypt"]
        peak = max(peaks[label + "encrypt"], peaks[label + "decrypt"]) * 1024
        multiple = peak / (2 * int(chars))
        missed = [what for what, ok in (("Encrypt", statistics.median(enc) < TEXT_SECONDS),
                                        ("Decrypt", statistics.median(dec) < TEXT_SECONDS),
                                        ("peak", multiple < TEXT_PEAK)) if not ok]
        target = f"< {TEXT_SECONDS:g} s each, peak < {TEXT_PEAK:g}×: "
        target += f"missed ({', '.join(missed)})" if missed else "met"
        # The targets are for 20 M characters; a smaller text is mostly the window's own memory.
        if chars != TEXT_CHARS:
            target = "-"
        print(f"| {TEXTS[kind]} | {int(chars) / 1e6:g} M | {spread(enc)} | {spread(dec)} | {peak / 2**20:.1f}"
              f" | {multiple:.2f} | {len(enc)} | {target} |")


def main(path):
    times, peaks = read_results(path)
    sizes = sorted({label.split("/")[0] for label in times if label.endswith("/aes")}, key=size_bytes)
    floor_table(times, sizes)
    print()
    cli_rows(times, peaks, sizes)
    text_rows(times, peaks)


if __name__ == "__main__":
    main(sys.argv[1])
