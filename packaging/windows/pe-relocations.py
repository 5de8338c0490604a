#!/usr/bin/env python3
"""Checks that Windows programs and DLLs keep their base relocations, without which Windows loads
them at their fixed base whatever DYNAMIC_BASE says (no ASLR): the file header does not flag them
stripped, and the relocation directory is non-empty and inside the .reloc section (a tool that moved
the sections and not the directory, as NSIS's makensis once did, leaves it pointing elsewhere).
Prints one line a file; exits 1 if any lacks them.
  pe-relocations.py FILE..."""
import struct
import sys


def relocations(path):
    data = open(path, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        return "not a PE file"
    sections, optional_size, characteristics = struct.unpack_from("<H12xHH", data, pe + 6)
    optional = pe + 24
    pe32plus = struct.unpack_from("<H", data, optional)[0] == 0x20B
    va, size = struct.unpack_from("<II", data, optional + (112 if pe32plus else 96) + 5 * 8)
    table = optional + optional_size
    reloc = None
    for i in range(sections):
        name, vsize, vaddr = struct.unpack_from("<8sII", data, table + 40 * i)
        if name.rstrip(b"\0") == b".reloc":
            reloc = (vaddr, vsize)
    if characteristics & 0x0001:
        return "no base relocations (stripped): it loads at a fixed address, without ASLR"
    if size == 0 or reloc is None:
        return "no base relocations: it loads at a fixed address, without ASLR"
    if not (reloc[0] <= va and va + size <= reloc[0] + reloc[1]):
        return f"the relocation directory ({va:#x}, {size} bytes) is not in .reloc ({reloc[0]:#x}, {reloc[1]} bytes)"
    return None


failed = 0
for path in sys.argv[1:]:
    problem = relocations(path)
    print(f"{'FAIL' if problem else 'ok  '} {path}{': ' + problem if problem else ''}")
    failed += problem is not None
sys.exit(1 if failed else 0)
