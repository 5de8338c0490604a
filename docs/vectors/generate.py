#!/usr/bin/env python3
"""Writes the test vectors of the container format and their manifest, vectors.json, into this folder.

The containers are made here with Python's cryptography package (PBKDF2HMAC and AESGCM), from the
format as docs/FORMAT.md describes it, and with no Velmora code, so that Velmora's own tests check it
against a second implementation. Salts and nonces come from a hash of each vector's name instead of a
random generator, so that running this again gives the same bytes:

    python3 docs/vectors/generate.py            # writes the files
    python3 docs/vectors/generate.py --check    # exit 1 unless the files here are what it writes

Needs Debian's python3-cryptography.
"""

import hashlib
import json
import os
import sys
import tempfile

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC

MAGIC = b"KVOGCM01"
CHUNK = 102400  # the programs' chunk; edges around it catch a reader that loses or repeats bytes there

ASCII_PASSWORD = "correct horse battery staple"
# Latin, Cyrillic, CJK and a character outside the BMP (four bytes in UTF-8, a surrogate pair in UTF-16).
UNICODE_PASSWORD = "Gr\u00fc\u00dfe, \u0402\u043e\u0440\u0452\u0435 \u2014 \u5bc6\u7801 \U0001f511"
TEXT_PASSWORD = "tamarind"  # the text window's initial password

SHORT = b"Velmora test vector: the short plaintext of the damaged ones.\n"  # 62 bytes, four blocks
TEXT = "Velmora text form: \u00fcn\u00efc\u00f8d\u00e9, \u65e5\u672c\u8a9e, \U0001f510\r\nsecond line"


def pattern(size):
    """Plaintext bytes whose period, 251, is no divisor of the chunk: a chunk lost or repeated shows."""
    return bytes(i % 251 for i in range(size))


def password_bytes(text, encoding):
    return text.encode("utf-16-le" if encoding == "utf-16le" else "utf-8")


def container(name, plaintext, password, encoding):
    seed = hashlib.sha256(b"velmora test vector " + name.encode()).digest()
    salt, nonce = seed[:16], seed[16:28]
    key = PBKDF2HMAC(algorithm=hashes.SHA256(), length=32, salt=salt, iterations=600000).derive(
        password_bytes(password, encoding))
    return MAGIC + salt + nonce + AESGCM(key).encrypt(nonce, plaintext, None)


def flip(data, offset):
    out = bytearray(data)
    out[offset] ^= 0x01
    return bytes(out)


def hex_upper(data):
    return data.hex().upper().encode("ascii")


def vectors():
    """(manifest entry, {file name: bytes}) for every vector, in the manifest's order."""
    files = {}
    entries = []

    def good(name, plaintext, password=ASCII_PASSWORD, encoding="utf-8", comment=""):
        data = container(name, plaintext, password, encoding)
        files[name + ".velmora"] = data
        files[name + ".plain"] = plaintext
        entries.append({"name": name, "form": "binary", "container": name + ".velmora", "password": password,
                        "encoding": encoding, "plaintext": name + ".plain", "comment": comment})
        return data

    def bad(name, data, failure, comment, password=ASCII_PASSWORD, encoding="utf-8", form="binary"):
        file = name + (".hex" if form == "hex" else ".velmora")
        files[file] = data
        entries.append({"name": name, "form": form, "container": file, "password": password,
                        "encoding": encoding, "failure": failure, "comment": comment})

    empty = good("empty", b"", comment="empty plaintext: the smallest container, 52 bytes")
    good("one-byte", b"\x00", comment="one plaintext byte")
    for size, name in ((15, "block-minus-1"), (16, "block"), (17, "block-plus-1")):
        good(name, pattern(size), comment=f"{size} bytes, around one AES block")
    short = good("short", SHORT, comment="the base of the damaged vectors below")
    for size, name in ((CHUNK - 1, "chunk-minus-1"), (CHUNK, "chunk"), (CHUNK + 1, "chunk-plus-1")):
        good(name, pattern(size), comment=f"{size} bytes, around the programs' {CHUNK}-byte chunk")
    good("utf8-password", SHORT, UNICODE_PASSWORD, "utf-8",
         "non-ASCII password as UTF-8 bytes, as the file window and velmora-cli take it")
    utf16 = good("utf16le-password", SHORT, UNICODE_PASSWORD, "utf-16le",
                 "the same password as UTF-16LE bytes, as the text window takes it")

    # The text form: upper-case hex of a container whose password and plaintext are UTF-16LE.
    text_plain = TEXT.encode("utf-16-le")
    text_box = container("hex-text", text_plain, TEXT_PASSWORD, "utf-16le")
    files["hex-text.plain"] = text_plain

    def hex_good(name, hex_text, comment):
        files[name + ".hex"] = hex_text
        entries.append({"name": name, "form": "hex", "container": name + ".hex", "password": TEXT_PASSWORD,
                        "encoding": "utf-16le", "plaintext": "hex-text.plain", "comment": comment})

    hex_good("hex-text", hex_upper(text_box), "the text form as the text window writes it")
    hex_good("hex-lower-case", text_box.hex().encode("ascii"), "lower-case digits are read alike")
    hex_good("hex-trailing-lf", hex_upper(text_box) + b"\n",
             "one character left over after the last pair is ignored, even a line feed")
    hex_empty = container("hex-empty", b"", TEXT_PASSWORD, "utf-16le")
    files["hex-empty.hex"] = hex_upper(hex_empty)
    files["hex-empty.plain"] = b""
    entries.append({"name": "hex-empty", "form": "hex", "container": "hex-empty.hex", "password": TEXT_PASSWORD,
                    "encoding": "utf-16le", "plaintext": "hex-empty.plain",
                    "comment": "the text form of a container of nothing gives the empty text"})

    def hex_bad(name, hex_text, failure, comment, password=TEXT_PASSWORD):
        bad(name, hex_text, failure, comment, password, "utf-16le", "hex")

    hex_bad("hex-crlf", hex_upper(text_box) + b"\r\n", "not-hex", "a CR LF ending makes one more pair, not hex")
    upper = hex_upper(text_box)
    hex_bad("hex-line-break-inside", upper[:64] + b"\n" + upper[64:], "not-hex",
            "nothing is skipped: a line break inside the digits is an error")
    hex_bad("hex-wrong-password", upper, "authentication", "the text form under another password",
            password="Tamarind")
    hex_bad("hex-cut-header-only", upper[:72], "truncated", "the text form of a header without its tag")

    bad("wrong-password", short, "authentication", "another password, one letter's case changed",
        password="Correct horse battery staple")
    bad("wrong-encoding", utf16, "authentication",
        "a container made under UTF-16LE password bytes, tried with the UTF-8 bytes of the same text",
        password=UNICODE_PASSWORD)

    bad("flip-magic-first", flip(short, 0), "not-a-container", "bit 0 of the magic's first byte flipped")
    bad("flip-magic-version", flip(short, 7), "not-a-container",
        "the magic's last digit 1 flipped to 0: \"KVOGCM00\" is no version this reader knows")
    bad("future-version", b"KVOGCM02" + short[8:], "not-a-container",
        "\"KVOGCM02\": a later version is refused as no container, never guessed at")
    bad("plain-text-file", b"This file is plain text, not a container; it is longer than 52 bytes.\n",
        "not-a-container", "another kind of file")
    bad("short-other-file", b"PK\x03\x04", "not-a-container",
        "four bytes that are not the magic's beginning: the magic is judged before the length")
    for offset, name in ((8 + 5, "flip-salt"), (24 + 11, "flip-nonce"), (36, "flip-ciphertext-first"),
                         (36 + len(SHORT) - 1, "flip-ciphertext-last"), (36 + len(SHORT), "flip-tag-first"),
                         (len(short) - 1, "flip-tag-last")):
        bad(name, flip(short, offset), "authentication", f"bit 0 of byte {offset} flipped")

    for size, name, where in ((0, "cut-to-nothing", "no bytes at all"),
                              (5, "cut-inside-magic", "five bytes of the magic"),
                              (20, "cut-inside-salt", "the magic and 12 bytes of the salt"),
                              (30, "cut-inside-nonce", "the magic, the salt and 6 bytes of the nonce"),
                              (36, "cut-header-only", "the whole header, nothing after it"),
                              (51, "cut-one-short", "51 bytes: one short of the smallest container")):
        bad(name, short[:size], "truncated", where)
    bad("cut-empty-inside-tag", empty[:44], "truncated",
        "the empty container without the last 8 bytes of its tag: 44 bytes")
    bad("cut-inside-tag", short[:-8], "authentication",
        "without the last 8 bytes of the tag: still 52 bytes or more, so the cut shows only as a wrong tag")
    bad("cut-whole-tag", short[:-16], "authentication", "header and ciphertext, the tag cut off")
    bad("cut-last-byte", short[:-1], "authentication", "the last byte cut off")
    bad("appended-byte", short + b"\x00", "authentication", "one zero byte after the tag")
    bad("appended-block", short + short[-16:], "authentication", "the tag appended once more")
    return entries, files


def write(folder):
    entries, files = vectors()
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
    with open(os.path.join(folder, "vectors.json"), "w", encoding="ascii", newline="\n") as out:
        json.dump(entries, out, indent=1, ensure_ascii=True)
        out.write("\n")
    return sorted(files) + ["vectors.json"]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    if sys.argv[1:] == ["--check"]:
        with tempfile.TemporaryDirectory() as scratch:
            names = write(scratch)
            kept = sorted(n for n in os.listdir(here) if n not in ("generate.py", "check-recipe.py", ".gitattributes", "__pycache__"))
            differ = [n for n in names if not os.path.exists(os.path.join(here, n))
                      or open(os.path.join(here, n), "rb").read() != open(os.path.join(scratch, n), "rb").read()]
            extra = sorted(set(kept) - set(names))
        for name in differ:
            print(f"{name}: not what generate.py writes")
        for name in extra:
            print(f"{name}: no vector of generate.py")
        sys.exit(1 if differ or extra else 0)
    if sys.argv[1:]:
        sys.exit("usage: generate.py [--check]")
    write(here)


if __name__ == "__main__":
    main()
