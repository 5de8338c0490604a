#!/usr/bin/env python3
"""Runs the recovery recipe, docs/velmora-decrypt.py, on every vector of vectors.json: each good one
must give its plaintext, each bad one its failure's exit status and no output file. First, the
recipe must be the very program that FORMAT.md shows.

    python3 docs/vectors/check-recipe.py

Prints one line per vector that went wrong (never a password or a file's content), and exits 1 if any did.
"""

import hashlib
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
RECIPE = os.path.join(os.path.dirname(HERE), "velmora-decrypt.py")
STATUS = {"authentication": 2, "not-a-container": 3, "truncated": 4, "not-hex": 5}


def digest(data):
    return f"{len(data)} bytes, sha256 {hashlib.sha256(data).hexdigest()[:16]}"


def check(vector, scratch):
    """What went wrong with one vector, or None."""
    password_file = os.path.join(scratch, "password")
    with open(password_file, "w", encoding="utf-8", newline="\n") as file:
        file.write(vector["password"] + "\n")
    output = os.path.join(scratch, "output")
    command = [sys.executable, RECIPE, "--encoding", vector["encoding"], "--password-file", password_file,
               os.path.join(HERE, vector["container"]), output]
    if vector["form"] == "hex":
        command.insert(2, "--hex")
    run = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=600)
    stderr = " / ".join(run.stderr.decode("utf-8", "replace").strip().splitlines()[-3:])[-300:]
    try:
        if "plaintext" in vector:
            if run.returncode != 0:
                return f"exit status {run.returncode} instead of 0: {stderr}"
            with open(os.path.join(HERE, vector["plaintext"]), "rb") as file:
                expected = file.read()
            with open(output, "rb") as file:
                got = file.read()
            return None if got == expected else f"gave {digest(got)}, expected {digest(expected)}"
        wanted = STATUS[vector["failure"]]
        if run.returncode != wanted:
            return f"exit status {run.returncode} instead of {wanted} ({vector['failure']}): {stderr}"
        return f"left {sorted(os.listdir(scratch))} behind" if len(os.listdir(scratch)) != 1 else None
    finally:
        for name in os.listdir(scratch):
            os.unlink(os.path.join(scratch, name))


def shown_recipe():
    """The program that FORMAT.md shows between its recipe marks."""
    with open(os.path.join(os.path.dirname(HERE), "FORMAT.md"), encoding="utf-8") as file:
        text = file.read()
    begin = text.index("\n", text.index("<!-- recipe: begin")) + 1
    block = text[begin : text.index("<!-- recipe: end", begin)]
    return block.removeprefix("```python\n").removesuffix("```\n")


def main():
    with open(RECIPE, encoding="utf-8") as file:
        if file.read() != shown_recipe():
            print("FORMAT.md shows another recipe than docs/velmora-decrypt.py")
            sys.exit(1)
    with open(os.path.join(HERE, "vectors.json"), encoding="utf-8") as file:
        vectors = json.load(file)
    faults = 0
    with tempfile.TemporaryDirectory() as scratch:
        for vector in vectors:
            problem = check(vector, scratch)
            if problem:
                faults += 1
                print(f"{vector['name']}: {problem}")
    print(f"{len(vectors) - faults} of {len(vectors)} vectors as expected")
    sys.exit(1 if faults or not vectors else 0)


if __name__ == "__main__":
    main()
