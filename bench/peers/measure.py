#!/usr/bin/env python3
"""Runs one command and appends "LABEL SECONDS MAX_RSS_KB" to a results file.

The time is the wall clock from just before the fork to the child's exit, so this script's own start-up
is not counted. The peak memory is the maximum resident set size that GNU time reports for the command:
time, a small program, forks it, whereas a child forked from Python would count Python's own pages. With --passphrase-file the command runs on a pseudo-terminal and every prompt that
mentions a passphrase is answered with the file's first line (age reads passphrases only from a terminal).

With --sync PATH the time runs on until PATH (a file, or every file under a folder) is on the disk, as
fsync puts it there: a tool that syncs its output itself is then timed on the same terms as one that
leaves it in the page cache.

  measure.py --results FILE --label LABEL [--stdin F] [--stdout F] [--passphrase-file F] [--sync PATH]
             -- COMMAND...
"""
import argparse
import os
import pty
import sys
import tempfile
import time


def sync_path(path):
    paths = [path]
    if os.path.isdir(path):
        paths = [os.path.join(root, name) for root, _, names in os.walk(path) for name in names]
    for name in paths:
        if os.path.isfile(name):
            fd = os.open(name, os.O_RDONLY)
            try:
                os.fsync(fd)
            finally:
                os.close(fd)


def run_plain(command, stdin, stdout):
    start = time.perf_counter_ns()
    pid = os.fork()
    if pid == 0:
        try:
            if stdin:
                fd = os.open(stdin, os.O_RDONLY)
                os.dup2(fd, 0)
            if stdout:
                fd = os.open(stdout, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
                os.dup2(fd, 1)
            os.execvp(command[0], command)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    return time.perf_counter_ns() - start, status, usage


def run_on_terminal(command, passphrase):
    start = time.perf_counter_ns()
    pid, master = pty.fork()
    if pid == 0:
        try:
            os.execvp(command[0], command)
        finally:
            os._exit(127)
    seen = b""
    answered = 0
    while True:
        try:
            data = os.read(master, 4096)
        except OSError:
            break  # EIO: the child closed the terminal
        if not data:
            break
        seen += data
        # Answer each prompt once: count the prompts seen so far.
        while seen.lower().count(b"passphrase") > answered:
            os.write(master, passphrase + b"\n")
            answered += 1
    _, status, usage = os.wait4(pid, 0)
    os.close(master)
    return time.perf_counter_ns() - start, status, usage


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--results", required=True)
    parser.add_argument("--label", required=True)
    parser.add_argument("--stdin")
    parser.add_argument("--stdout")
    parser.add_argument("--passphrase-file")
    parser.add_argument("--sync")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    with tempfile.NamedTemporaryFile(prefix="measure-rss-") as rss_file:
        return measure(args, command, rss_file.name)


def measure(args, command, rss_name):
    command = ["/usr/bin/time", "-f", "%M", "-o", rss_name, "--"] + command
    start = time.perf_counter_ns()
    if args.passphrase_file:
        with open(args.passphrase_file, "rb") as f:
            passphrase = f.readline().rstrip(b"\r\n")
        elapsed, status, usage = run_on_terminal(command, passphrase)
    else:
        elapsed, status, usage = run_plain(command, args.stdin, args.stdout)
    if args.sync and os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0:
        sync_path(args.sync)
        elapsed = time.perf_counter_ns() - start

    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        print(f"measure.py: {args.label}: {' '.join(command)} failed with status {status}", file=sys.stderr)
        return 1
    with open(rss_name) as f:
        peak_kb = int(f.read().split()[-1])
    with open(args.results, "a") as f:
        f.write(f"{args.label} {elapsed / 1e9:.6f} {peak_kb}\n")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        sys.exit(130)  # Ctrl-C: the benchmark stops and cleans up; no traceback
