#!/usr/bin/env python3
"""Power cuts at every point of a real run, in the manner of SQLite's crash-test file layer.

One case runs velmora-cli or the Velmora window under the recorder (LD_PRELOAD), which logs every
write, size change, sync and name operation in the output's folder. The checker then replays the log
and, after each recorded call, builds the folders a power cut at that moment may leave:

- a file's content is what its last fsync/fdatasync made durable, plus some of the changes made since:
  none, each prefix, each prefix with its next write torn (half of it) or left as zeros, and all but
  any one;
- the folder's names are those its last fsync made durable, plus any subset of the name operations
  since (every subset of up to 10 of them; beyond that, each prefix, each one alone and all but one).
  A name operation survives on its own: a rename kept without the link before it still names the
  linked file.

In every such state OUTPUT is absent (only if it was absent before), its old bytes, or the whole
result; after the program reported success, every state holds the result. Files that were there
before, other than OUTPUT, are never touched, but for --in-place's INPUT, which is in every state
either there with its own bytes or gone with the whole result in its place. The model must match the
real run: the folder the run left behind equals the replay with every change kept, or the recorder
missed a call.

Exit status: 0 passed, 1 a crash point broke a promise, 2 the run or the recording went wrong.
"""

import argparse
import itertools
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

PASSED, VIOLATED, BROKEN = 0, 1, 2
ContainerOverhead = 52
# Three chunks and a piece: writes that no chunk boundary lines up with.
PlainSize = 3 * 262144 + 12345


class Failure(Exception):
    """The run or its recording is unusable: not a verdict on crash safety."""


class Inode:
    """A file as a power cut sees it: durable bytes and the changes made since the last sync."""

    def __init__(self, number, data=b"", folder=False):
        self.number = number
        self.durable = bytearray(data)
        self.pending = []
        self.folder = folder
        self.version = 0

    def sync(self):
        for change in self.pending:
            apply_change(self.durable, change)
        self.pending = []
        self.version += 1


def apply_change(data, change, torn=None):
    kind = change[0]
    if kind == "W":
        _, offset, payload, _ = change
        if torn == "half":
            payload = payload[: len(payload) // 2]
        elif torn == "zeros":
            payload = bytes(len(payload))
        if offset > len(data):
            data.extend(bytes(offset - len(data)))
        data[offset : offset + len(payload)] = payload
    elif kind == "T":
        size = change[1]
        if size < len(data):
            del data[size:]
        else:
            data.extend(bytes(size - len(data)))
    elif kind == "A":
        _, offset, length, mode, _ = change
        if mode & 1 == 0 and offset + length > len(data):  # without FALLOC_FL_KEEP_SIZE
            data.extend(bytes(offset + length - len(data)))


def change_text(change):
    if change[0] == "W":
        return f"{change[3]} at {change[1]}+{len(change[2])}"
    return change[-1]


def content_states(inode):
    """(description, bytes) for each content a power cut may leave in inode, bounded as above."""
    pending = inode.pending
    if not pending:
        yield "its synced content", inode.durable
        return
    count = len(pending)
    state = bytearray(inode.durable)
    yield f"none of its {count} unsynced changes", state
    for index, change in enumerate(pending):
        if change[0] == "W" and len(change[2]) > 1:
            for torn in ("half", "zeros"):
                partial = bytearray(state)
                apply_change(partial, change, torn)
                yield f"its first {index} unsynced changes, then {change_text(change)} torn ({torn})", partial
        apply_change(state, change)
        yield f"its first {index + 1} of {count} unsynced changes", state
    if count > 2:
        for skipped in range(count):
            state = bytearray(inode.durable)
            for index, change in enumerate(pending):
                if index != skipped:
                    apply_change(state, change)
            yield f"all {count} unsynced changes but {change_text(pending[skipped])}", state


def name_subsets(count):
    if count <= 10:
        for size in range(count + 1):
            yield from itertools.combinations(range(count), size)
        return
    for size in range(count + 1):
        yield tuple(range(size))
    for index in range(count):
        yield (index,)
        yield tuple(i for i in range(count) if i != index)


def parent_of(name):
    return name.rsplit("/", 1)[0] if "/" in name else ""


class Model:
    """The recorded folder: inodes by number, durable names, name operations not yet durable."""

    def __init__(self, snapshot):
        self.inodes = {}
        self.names = {}
        for name, (number, data, folder) in snapshot.items():
            inode = Inode(number, data, folder)
            self.inodes[number] = inode
            self.names[name] = inode
        self.pending_names = []  # [effects, folders not synced yet, text]

    def inode(self, number, line):
        if number not in self.inodes:
            raise Failure(f"log line {line}: inode {number} was never opened in the folder")
        return self.inodes[number]

    def apply(self, fields, line, payload):
        kind, call = fields[0], fields[1]
        text = " ".join(fields[:2] + [urllib.parse.unquote(f) for f in fields[2:]])
        if kind == "N":
            self.inodes[int(fields[2])] = Inode(int(fields[2]))
        elif kind == "W":
            number, offset, length, spill = map(int, fields[2:6])
            self.inode(number, line).pending.append(("W", offset, payload(spill, length), call))
        elif kind == "T":
            self.inode(int(fields[2]), line).pending.append(("T", int(fields[3]), call))
        elif kind == "A":
            mode = int(fields[5])
            if mode & ~1:
                raise Failure(f"log line {line}: {call} mode {mode} is not modelled")
            self.inode(int(fields[2]), line).pending.append(("A", int(fields[3]), int(fields[4]), mode, call))
        elif kind == "S":
            self.inode(int(fields[2]), line).sync()
        elif kind == "D":
            folder = urllib.parse.unquote(fields[2]) if fields[2] != "%" else ""
            self.sync_folder(folder)
        elif kind == "Y":
            for inode in self.inodes.values():
                inode.sync()
            for effects, _, _ in self.pending_names:
                self.commit(effects)
            self.pending_names = []
        elif kind in "LUMR":
            self.pending_names.append(self.name_operation(fields, line, text))
        elif kind == "X":
            raise Failure(f"log line {line}: {call} changed a file in a way the checker does not model")
        elif kind not in "OQ":
            raise Failure(f"log line {line}: unknown record {kind}")
        return text

    def name_operation(self, fields, line, text):
        kind = fields[0]
        name = urllib.parse.unquote(fields[2])
        if kind == "L":
            effects = [(name, self.inode(int(fields[3]), line))]
        elif kind == "M":
            number = int(fields[3])
            self.inodes[number] = Inode(number, folder=True)
            effects = [(name, self.inodes[number])]
        elif kind == "U":
            effects = [(name, None)]
        else:
            new = urllib.parse.unquote(fields[3])
            at_new, at_old, flags = int(fields[4]), int(fields[5]), int(fields[6])
            if flags & 2:  # RENAME_EXCHANGE
                effects = [(new, self.inode(at_new, line)), (name, self.inode(at_old, line))]
            else:
                effects = [(name, None), (new, self.inode(at_new, line))]
        return [effects, {parent_of(n) for n, _ in effects}, text]

    def commit(self, effects):
        for name, inode in effects:
            if inode is None:
                self.names.pop(name, None)
            else:
                self.names[name] = inode

    def sync_folder(self, folder):
        left = []
        for operation in self.pending_names:
            operation[1].discard(folder)
            if operation[1]:
                left.append(operation)
            else:
                self.commit(operation[0])
        self.pending_names = left

    def named(self, name, subset):
        inode = self.names.get(name)
        for index in subset:
            for effect_name, effect_inode in self.pending_names[index][0]:
                if effect_name == name:
                    inode = effect_inode
        return inode

    def everything_kept(self):
        """Names and contents with every recorded change kept: what the run left on the disk."""
        names = dict(self.names)
        for effects, _, _ in self.pending_names:
            for name, inode in effects:
                if inode is None:
                    names.pop(name, None)
                else:
                    names[name] = inode
        files = {}
        for name, inode in names.items():
            data = bytearray(inode.durable)
            for change in inode.pending:
                apply_change(data, change)
            files[name] = (inode.folder, bytes(data))
        return files


def snapshot_of(root):
    result = {}
    for folder, subfolders, files in os.walk(root):
        for entry in subfolders + files:
            path = os.path.join(folder, entry)
            info = os.lstat(path)
            is_folder = os.path.isdir(path)
            data = b""
            if not is_folder:
                with open(path, "rb") as stream:
                    data = stream.read()
            result[os.path.relpath(path, root)] = (info.st_ino, data, is_folder)
    return result


def check(log_path, snapshot, output_name, final, root, source_name=None):
    """Replays the log; returns (crash points, states checked) or raises Violation / Failure.

    With source_name (--in-place), that file, there before, may go, but only once OUTPUT is the whole
    result: in every state it is either there with its own bytes or gone with the result in place.
    """
    with open(log_path, "r", encoding="ascii") as stream:
        lines = [line.split() for line in stream.read().splitlines()]
    with open(log_path + ".data", "rb") as stream:
        spill = stream.read()
    kinds = {fields[0] for fields in lines}
    if "W" not in kinds:
        raise Failure("the recorder saw no write in the folder: the program's writes bypass it")
    if not kinds & {"S", "D", "Y"}:
        raise Failure("the recorder saw no sync at all: the program's syncs bypass it")

    def payload(offset, length):
        return bytes(spill[offset : offset + length])

    # First the model against the real run, so a call the recorder missed is named as such rather
    # than taken for a crash-safety bug.
    replay = Model(snapshot)
    for number, fields in enumerate(lines, start=1):
        replay.apply(fields, number, payload)
    matches_disk(replay, root, "the recorder missed a call")

    model = Model(snapshot)
    old = snapshot.get(output_name)
    old_bytes = None if old is None else old[1]
    others = {id(model.names[name]) for name in snapshot if name != output_name}
    source_bytes = None if source_name is None else snapshot[source_name][1]
    verdicts = {}
    states = 0

    def bad_content(inode, allowed):
        """The first content state of inode that is not allowed, and how many states it has."""
        key = (id(inode), inode.version, len(inode.pending), allowed)
        if key not in verdicts:
            verdicts[key] = (None, 0)
            for count, (description, data) in enumerate(content_states(inode), start=1):
                verdicts[key] = (None, count)
                if not any(data == a for a in allowed):
                    verdicts[key] = ((description, len(data)), count)
                    break
        return verdicts[key]

    def check_point(point, text, finished):
        nonlocal states
        allowed = (final,) if finished else tuple(a for a in (old_bytes, final) if a is not None)
        for subset in name_subsets(len(model.pending_names)):
            inode = model.named(output_name, subset)
            states += 1
            kept = [model.pending_names[i][2] for i in subset]
            names = "durable names" + (" + " + ", ".join(kept) if kept else " only")
            gone = False
            if source_name is not None:
                source = model.named(source_name, subset)
                gone = source is None
                if source is not None:
                    if finished:
                        raise Violation(point, len(lines), text,
                                        f'"{source_name}" is still there after the run reported success',
                                        names, "")
                    bad, count = bad_content(source, (source_bytes,))
                    states += count
                    if bad:
                        raise Violation(point, len(lines), text,
                                        f'"{source_name}" holds {bad[1]} bytes, not its own', names,
                                        f"content: {bad[0]}")
            here = (final,) if gone else allowed
            if inode is None:
                if finished or gone or old_bytes is not None:
                    raise Violation(point, len(lines), text, f'no file is named "{output_name}"'
                                    + (f' and "{source_name}" is gone' if gone else ""), names, "")
                continue
            if inode.folder:
                raise Violation(point, len(lines), text, f'"{output_name}" names a folder', names, "")
            bad, count = bad_content(inode, here)
            states += count - 1
            if bad:
                what = ("not the result" if finished or gone or old_bytes is None
                        else "neither its old bytes nor the result")
                raise Violation(point, len(lines), text,
                                f'"{output_name}" holds {bad[1]} bytes, {what} ({len(final)} bytes)',
                                names, f"content: {bad[0]}")

    last = max(number for number, fields in enumerate(lines, start=1) if fields[0] != "O")
    check_point(0, "before the first call", False)
    points = 1
    for number, fields in enumerate(lines, start=1):
        text = model.apply(fields, number, payload)
        if fields[0] == "O":
            continue
        points += 1
        if fields[0] in "WTA" and id(model.inodes[int(fields[2])]) in others:
            raise Violation(number, len(lines), text, "a file there before, not OUTPUT, changed", "", "")
        if fields[0] in "LUMR":
            for name, _ in model.pending_names[-1][0]:
                if name in snapshot and name not in (output_name, source_name):
                    raise Violation(number, len(lines), text, f'the name "{name}", there before, changed',
                                    "", "")
        check_point(number, text, number == last)
    return points, states


def matches_disk(model, root, why):
    """The replay with every change kept is the folder the run left, or the recording is incomplete."""
    on_disk = snapshot_of(root)
    replayed = model.everything_kept()
    if sorted(on_disk) != sorted(replayed):
        raise Failure(f"{why}: the replay names {sorted(replayed)}, the folder holds {sorted(on_disk)}")
    for name, (is_folder, data) in replayed.items():
        if not is_folder and data != on_disk[name][1]:
            raise Failure(f'{why}: the replay of "{name}" has {len(data)} bytes, '
                          f"not the {len(on_disk[name][1])} on disk")


class Violation(Exception):
    def __init__(self, point, calls, call, what, names, content):
        where = f"a power cut after call {point} of {calls}, {call}" if point else f"a power cut {call}"
        super().__init__(
            f"{where}:\n  {what}\n"
            + (f"  {names}\n" if names else "") + (f"  {content}\n" if content else ""))


# ---------------------------------------------------------------------------------------------------
# The cases: velmora-cli and the window, under the recorder.

Cases = {
    "recorder-coverage": None,
    # name: (program, command, input from a pipe, OUTPUT there before, no unnamed temporaries)
    "cli-encrypt-new": ("cli", "encrypt", False, False, False),
    "cli-encrypt-force": ("cli", "encrypt", False, True, False),
    "cli-decrypt-new": ("cli", "decrypt", False, False, False),
    "cli-decrypt-force": ("cli", "decrypt", False, True, False),
    "cli-encrypt-pipe-new": ("cli", "encrypt", True, False, False),
    "cli-decrypt-pipe-force": ("cli", "decrypt", True, True, False),
    "cli-encrypt-fallback-new": ("cli", "encrypt", False, False, True),
    "cli-decrypt-fallback-force": ("cli", "decrypt", False, True, True),
    "cli-encrypt-pipe-fallback-force": ("cli", "encrypt", True, True, True),
    # --in-place: INPUT goes once its result is there; (program, command, no unnamed temporaries).
    "cli-encrypt-in-place": ("cli-in-place", "encrypt", False),
    "cli-decrypt-in-place-fallback": ("cli-in-place", "decrypt", True),
    "window-encrypt-over": ("window", "encrypt", False, True, False),
    "window-decrypt-over": ("window", "decrypt", False, True, False),
    "window-decrypt-fallback-over": ("window", "decrypt", False, True, True),
}


def sample_bytes(count):
    state, out = 12345, bytearray()
    while len(out) < count:
        state = (state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        out += state.to_bytes(8, "little")
    return bytes(out[:count])


def run(arguments, env=None, stdin_data=None, cwd=None):
    process = subprocess.run(arguments, input=stdin_data,
                             stdin=None if stdin_data is not None else subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, cwd=cwd)
    if process.returncode != 0:
        tail = process.stderr.decode(errors="replace").strip().splitlines()[-3:]
        program = f"{os.path.basename(arguments[0])} {arguments[1]}"
        raise Failure(f"{program} exited {process.returncode}: " + " / ".join(tail))
    return process.stdout


def recorder_env(options, work, log, no_tmpfile=False):
    env = dict(os.environ, LD_PRELOAD=os.path.abspath(options.recorder), VELMORA_CRASH_ROOT=work,
               VELMORA_CRASH_LOG=log)
    if no_tmpfile:
        env["VELMORA_CRASH_NO_TMPFILE"] = "1"
    if options.drop:
        env["VELMORA_CRASH_DROP"] = options.drop
    return env


def write_input(source, plain, command, cli, password, scratch):
    """The run's input at source: plain, or for a decryption its container, made before the recording by
    the same program."""
    with open(source, "wb") as stream:
        stream.write(plain)
    if command == "decrypt":
        sealed = os.path.join(scratch, "sealed")
        run([cli, "encrypt", source, sealed, "--password-file", password, "--quiet", "--force"])
        os.replace(sealed, source)


def run_coverage(options, scratch):
    """Every form of every call the recorder claims to see is in its log, and the replay is the folder."""
    work = os.path.join(scratch, "work")
    os.mkdir(work)
    log = os.path.join(scratch, "log")
    env = recorder_env(options, work, log)
    made = set(run([os.path.abspath(options.coverage), work], env=env).decode().split())
    with open(log, encoding="ascii") as stream:
        lines = [line.split() for line in stream.read().splitlines()]
    with open(log + ".data", "rb") as stream:
        spill = stream.read()
    missing = made - {fields[1] for fields in lines}
    if missing:
        raise Failure(f"the recorder missed {' '.join(sorted(missing))}")
    model = Model({})
    for number, fields in enumerate(lines, start=1):
        model.apply(fields, number, lambda offset, length: bytes(spill[offset : offset + length]))
    matches_disk(model, work, "the recorder got a call wrong")
    print(f"recorder-coverage: {len(made)} calls seen, {len(lines)} records replayed as the folder is")


def prepare_run(options, scratch):
    """The run's folder, its password file, the plaintext and the CLI's path, as every case makes them."""
    work = os.path.join(scratch, "work")
    os.mkdir(work)
    password = os.path.join(scratch, "password")
    with open(password, "w", encoding="utf-8") as stream:
        stream.write("crash test password\n")
    return work, password, sample_bytes(PlainSize), os.path.abspath(options.cli)


def run_in_place(options, scratch, command, no_tmpfile):
    """velmora-cli --in-place on one file: at every point the file is there, or its whole result is."""
    work, password, plain, cli = prepare_run(options, scratch)
    source_name, output_name = (("input", "input.velmora") if command == "encrypt"
                                else ("input.velmora", "input"))
    source = os.path.join(work, source_name)
    write_input(source, plain, command, cli, password, scratch)
    snapshot = snapshot_of(work)
    log = os.path.join(scratch, "log")
    env = recorder_env(options, work, log, no_tmpfile)
    run([cli, command, "--in-place", source, "--password-file", password, "--quiet"], env=env)
    if os.path.exists(source):
        raise Failure(f'"{source_name}" is still there after --in-place')
    final_path = os.path.join(work, output_name)
    with open(final_path, "rb") as stream:
        final = stream.read()
    if command == "decrypt" and final != plain:
        raise Failure("the decrypted result is not the plaintext")
    if command == "encrypt":
        check_copy = os.path.join(scratch, "check")
        run([cli, "decrypt", final_path, check_copy, "--password-file", password, "--quiet"])
        with open(check_copy, "rb") as stream:
            if stream.read() != plain:
                raise Failure("the encrypted result does not decrypt to the input")
    points, states = check(log, snapshot, output_name, final, work, source_name)
    print(f"{options.case}: {points} crash points, {states} power-cut states of the file and its result "
          "checked")


def run_case(options, scratch):
    if options.case == "recorder-coverage":
        return run_coverage(options, scratch)
    if Cases[options.case][0] == "cli-in-place":
        return run_in_place(options, scratch, *Cases[options.case][1:])
    program, command, piped, existing, no_tmpfile = Cases[options.case]
    work, password, plain, cli = prepare_run(options, scratch)
    source = os.path.join(work, "input")
    write_input(source, plain, command, cli, password, scratch)
    with open(source, "rb") as stream:
        input_bytes = stream.read()
    output = os.path.join(work, "output")
    if existing:
        with open(output, "wb") as stream:
            stream.write(b"the old output, which must survive any failed or cut run\n" * 300)
    snapshot = snapshot_of(work)

    log = os.path.join(scratch, "log")
    env = recorder_env(options, work, log, no_tmpfile)
    started = time.monotonic()
    if program == "cli":
        arguments = [cli, command, "-" if piped else source, output, "--password-file", password, "--quiet"]
        if existing:
            arguments.append("--force")
        run(arguments, env=env, stdin_data=input_bytes if piped else None)
    else:
        settings = os.path.join(scratch, "settings")
        os.mkdir(settings)
        # Qt's runtime and settings files go to the scratch folder, which goes on every way out.
        env.update(QT_QPA_PLATFORM="offscreen", TMPDIR=scratch, XDG_RUNTIME_DIR=scratch,
                   XDG_CONFIG_HOME=settings)
        run([os.path.abspath(options.window), command, source, output, password, settings],
            env=env, cwd=scratch)
    ran = time.monotonic() - started

    with open(output, "rb") as stream:
        final = stream.read()
    if command == "decrypt" and final != plain:
        raise Failure("the decrypted OUTPUT is not the plaintext")
    if command == "encrypt":
        if len(final) != len(plain) + ContainerOverhead:
            raise Failure(f"the encrypted OUTPUT has {len(final)} bytes, "
                          f"not {len(plain) + ContainerOverhead}")
        check_copy = os.path.join(scratch, "check")
        run([cli, "decrypt", output, check_copy, "--password-file", password, "--quiet"])
        with open(check_copy, "rb") as stream:
            if stream.read() != plain:
                raise Failure("the encrypted OUTPUT does not decrypt to the input")
    with open(log, encoding="ascii") as stream:
        recorded = stream.read().splitlines()
    if no_tmpfile and any(line.endswith(" unnamed") for line in recorded):
        raise Failure("an unnamed temporary file was made although the recorder refused them")

    started = time.monotonic()
    points, states = check(log, snapshot, "output", final, work)
    checked = time.monotonic() - started
    calls = sorted({f"{fields.split()[0]}:{fields.split()[1]}" for fields in recorded})
    print(f"{options.case}: {points} crash points, {states} power-cut states of OUTPUT checked "
          f"in {checked:.2f} s "
          f"(the run {ran:.2f} s); calls {' '.join(calls)}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--case", choices=sorted(Cases), required=True)
    parser.add_argument("--cli", required=True, help="velmora-cli")
    parser.add_argument("--recorder", required=True, help="the recorder's shared library")
    parser.add_argument("--window", help="velmora_crash_window, for the window's cases")
    parser.add_argument("--coverage", help="velmora_crash_recorder_coverage, for the recorder-coverage case")
    parser.add_argument("--drop", choices=("data", "folder"),
                        help="the recorder removes the file (or folder) syncs")
    parser.add_argument("--expect-violation", action="store_true",
                        help="pass only when the checker reports a broken promise (its own test)")
    options = parser.parse_args()
    scratch = tempfile.mkdtemp(prefix="velmora-crash-")
    try:
        run_case(options, scratch)
    except Violation as violation:
        if options.expect_violation:
            print(f"{options.case} without its {options.drop} syncs: caught, as it must be:\n{violation}",
                  end="")
            return PASSED
        print(f"{options.case}: {violation}", end="", file=sys.stderr)
        return VIOLATED
    except Failure as failure:
        print(f"{options.case}: {failure}", file=sys.stderr)
        return BROKEN
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if options.expect_violation:
        print(f"{options.case} without its {options.drop} syncs: the checker found no broken promise",
              file=sys.stderr)
        return VIOLATED
    return PASSED


if __name__ == "__main__":
    sys.exit(main())
