#!/usr/bin/env python3
"""Decrypts a Velmora container with Python's cryptography package and no Velmora code.

    python3 velmora-decrypt.py [--hex] [--encoding utf-8|utf-16le] [--password-file FILE] CONTAINER OUTPUT

CONTAINER is a container file, or with --hex a file holding its text form (what the text window
shows). The password is asked on the terminal, or is the first line of FILE without its line break.
--encoding names how the password becomes bytes: utf-8 (the default: the file window, velmora-cli)
or utf-16le (the text window). OUTPUT must not exist yet; it gets the plaintext, and is only created
once the tag proved it authentic; on any failure no OUTPUT is left. Exit status: 0 success, 1 usage or a file error,
2 authentication failed (wrong password or altered data), 3 not a container, 4 truncated,
5 not a text form (--hex).

Memory stays small whatever the size: the ciphertext goes through in chunks into a temporary file
beside OUTPUT, which takes OUTPUT's name only after the tag checked out. The text form is read
whole into memory. Needs Python 3 and its cryptography package, 3.1 or later (Debian's
python3-cryptography since Debian 11).
"""

import argparse
import binascii
import getpass
import io
import os
import sys
import tempfile

from cryptography.exceptions import InvalidTag
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC

MAGIC = b"KVOGCM01"
SALT, NONCE, TAG = 16, 12, 16
HEADER = len(MAGIC) + SALT + NONCE  # 36
OVERHEAD = HEADER + TAG  # 52
LARGEST = 2**36 - 32  # GCM's limit on the plaintext under one key and nonce
ITERATIONS = 600000


class Refused(Exception):
    def __init__(self, status, message):
        super().__init__(message)
        self.status = status


def from_text_form(text):
    """The bytes of a text form: pairs of hex digits from the start, a single last character ignored."""
    digits = text[: len(text) // 2 * 2]
    if digits.translate(None, b"0123456789ABCDEFabcdef"):
        raise Refused(5, "not a text form: only the digits 0-9, A-F and a-f may stand in it")
    return binascii.unhexlify(digits)


def decrypt(source, size, password, output):
    # 1. The magic, as far as there are bytes; then the length; no key is derived before both passed.
    head = source.read(min(size, len(MAGIC)))
    if head != MAGIC[: len(head)]:
        raise Refused(3, "not a container: the magic KVOGCM01 is missing")
    if size < OVERHEAD:
        raise Refused(4, "truncated: shorter than the smallest container, 52 bytes")
    if size - OVERHEAD > LARGEST:
        raise Refused(3, "not a container: longer than AES-256-GCM can authenticate")
    salt, nonce = source.read(SALT), source.read(NONCE)
    source.seek(size - TAG)
    tag = source.read(TAG)
    source.seek(HEADER)

    # 2. The key: PBKDF2-HMAC-SHA256 of the password bytes and the salt.
    kdf = PBKDF2HMAC(algorithm=hashes.SHA256(), length=32, salt=salt, iterations=ITERATIONS)
    key = kdf.derive(password)

    # 3. AES-256-GCM with the 12-byte nonce, no associated data, the tag from the container's end.
    decryptor = Cipher(algorithms.AES(key), modes.GCM(nonce, tag)).decryptor()
    folder = os.path.dirname(os.path.abspath(output))
    scratch = tempfile.NamedTemporaryFile(dir=folder, prefix=".velmora-decrypt-", delete=False)
    try:
        with scratch:
            left = size - OVERHEAD
            while left > 0:
                chunk = source.read(min(left, 65536))
                if not chunk:
                    raise Refused(1, "the container file got shorter while it was read")
                scratch.write(decryptor.update(chunk))
                left -= len(chunk)
            try:
                decryptor.finalize()
            except InvalidTag:
                raise Refused(2, "authentication failed: the password is wrong or the data was altered")
            scratch.flush()
            os.fsync(scratch.fileno())
        os.replace(scratch.name, output)  # only now does the plaintext exist under OUTPUT
    except BaseException:
        os.unlink(scratch.name)
        raise


def read_password(args):
    if args.password_file is None:
        text = getpass.getpass("Password: ")
    else:
        with open(args.password_file, "rb") as file:
            line = file.readline()
        if line.endswith(b"\n"):
            line = line[:-1]
        if line.endswith(b"\r"):
            line = line[:-1]
        text = line.decode("utf-8")
        if text.startswith("\ufeff"):
            raise Refused(1, "the password file starts with a byte-order mark; save it without one")
    if not text:
        raise Refused(1, "the password must not be empty")
    return text.encode("utf-16-le" if args.encoding == "utf-16le" else "utf-8")


def main():
    parser = argparse.ArgumentParser(description="Decrypts a Velmora container.")
    parser.add_argument("--hex", action="store_true", help="CONTAINER holds the text form")
    parser.add_argument("--encoding", choices=("utf-8", "utf-16le"), default="utf-8")
    parser.add_argument("--password-file")
    parser.add_argument("container")
    parser.add_argument("output")
    args = parser.parse_args()
    try:
        if os.path.lexists(args.output):
            raise Refused(1, f"{args.output} exists already; name a new file")
        password = read_password(args)
        with open(args.container, "rb") as file:
            if args.hex:
                data = from_text_form(file.read())
                decrypt(io.BytesIO(data), len(data), password, args.output)
            else:
                decrypt(file, os.fstat(file.fileno()).st_size, password, args.output)
    except Refused as error:
        print(f"velmora-decrypt: {error}", file=sys.stderr)
        sys.exit(error.status)
    except (OSError, UnicodeDecodeError) as error:
        print(f"velmora-decrypt: {error}", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
