#!/usr/bin/env python3
"""Rewrites a PE file (DLL or EXE) in place as a linker without the options would have left it.

    pe-tidy.py [--drop-unwinder-exports] [--clear-dll-characteristics MASK] FILE

The Windows arm64 build links with Zig's lld, which takes no option to leave out the link time
nor one to keep the dllexport functions of its bundled libunwind out of a DLL's export table.
Always: the link time in the COFF header, the export directory and the debug directory is set
to 0, and the header's checksum is computed afresh. --drop-unwinder-exports: the exports named
_Unwind_*, unw_* and _GCC_specific_handler leave the export table (their names are blanked);
every other export stays. --clear-dll-characteristics MASK clears those bits of
DllCharacteristics (the hardening checker's samples: a flag the linker refuses to leave out).
Exit status 0, or 1 with one message for a file that is not a PE32+ image.
"""
import os
import re
import struct
import sys
import tempfile

UNWINDER_EXPORT = re.compile(rb"^(_Unwind_.*|unw_.*|_GCC_specific_handler)$")


class PeError(Exception):
    pass


def u16(data, offset):
    return struct.unpack_from("<H", data, offset)[0]


def u32(data, offset):
    return struct.unpack_from("<I", data, offset)[0]


def put32(data, offset, value):
    struct.pack_into("<I", data, offset, value)


class Image:
    def __init__(self, data):
        self.data = data
        if len(data) < 0x40 or data[:2] != b"MZ":
            raise PeError("no MZ header")
        self.pe = u32(data, 0x3C)
        if self.pe + 24 > len(data) or data[self.pe:self.pe + 4] != b"PE\0\0":
            raise PeError("no PE signature")
        self.coff = self.pe + 4
        sections = u16(data, self.coff + 2)
        optional_size = u16(data, self.coff + 16)
        self.optional = self.coff + 20
        if optional_size < 112 or u16(data, self.optional) != 0x20B:
            raise PeError("not a PE32+ image")
        self.directories = u32(data, self.optional + 108)
        table = self.optional + optional_size
        if table + 40 * sections > len(data):
            raise PeError("section table past the end of the file")
        self.sections = []
        for i in range(sections):
            at = table + 40 * i
            virtual_size, address, raw_size, raw_offset = struct.unpack_from("<IIII", data, at + 8)
            self.sections.append((address, max(virtual_size, raw_size), raw_offset, raw_size))

    def directory(self, index):
        if index >= self.directories:
            return 0, 0
        return struct.unpack_from("<II", self.data, self.optional + 112 + 8 * index)

    def offset(self, rva, size=1):
        for address, span, raw_offset, raw_size in self.sections:
            if address <= rva and rva + size <= address + min(span, raw_size):
                return raw_offset + rva - address
        raise PeError("address 0x%x is in no section of the file" % rva)

    def c_string(self, rva):
        start = self.offset(rva)
        end = self.data.find(b"\0", start)
        if end < 0:
            raise PeError("unterminated name")
        return start, bytes(self.data[start:end])


def drop_exports(image, drop):
    rva, size = image.directory(0)
    if rva == 0 or size == 0:
        return []
    data = image.data
    at = image.offset(rva, 40)
    functions, names = u32(data, at + 20), u32(data, at + 24)
    functions_at = image.offset(u32(data, at + 28), 4 * functions) if functions else 0
    names_at = image.offset(u32(data, at + 32), 4 * names) if names else 0
    ordinals_at = image.offset(u32(data, at + 36), 2 * names) if names else 0
    addresses = [u32(data, functions_at + 4 * i) for i in range(functions)]
    entries = []  # (name's RVA, name, index into addresses)
    for i in range(names):
        name_rva = u32(data, names_at + 4 * i)
        index = u16(data, ordinals_at + 2 * i)
        if index >= functions:
            raise PeError("export ordinal past the address table")
        entries.append((name_rva, image.c_string(name_rva)[1], index))
    kept = [entry for entry in entries if not drop(entry[1])]
    dropped = [entry for entry in entries if drop(entry[1])]
    if not dropped:
        return []
    named = {entry[2] for entry in entries}
    # Unnamed exports keep their place after the named ones that stay.
    order = sorted({entry[2] for entry in kept}) + [i for i in range(functions) if i not in named and addresses[i]]
    new_index = {old: new for new, old in enumerate(order)}
    for i in range(functions):
        put32(data, functions_at + 4 * i, addresses[order[i]] if i < len(order) else 0)
    for i in range(names):
        if i < len(kept):
            put32(data, names_at + 4 * i, kept[i][0])
            struct.pack_into("<H", data, ordinals_at + 2 * i, new_index[kept[i][2]])
        else:
            put32(data, names_at + 4 * i, 0)
            struct.pack_into("<H", data, ordinals_at + 2 * i, 0)
    for name_rva, name, _ in dropped:
        start = image.offset(name_rva, len(name))
        data[start:start + len(name)] = b"\0" * len(name)
    put32(data, at + 20, len(order))
    put32(data, at + 24, len(kept))
    return [entry[1].decode() for entry in dropped]


def clear_time_stamps(image):
    data = image.data
    put32(data, image.coff + 4, 0)
    rva, size = image.directory(0)
    if rva and size:
        put32(data, image.offset(rva, 40) + 4, 0)
    rva, size = image.directory(6)
    if rva and size:
        at = image.offset(rva, size)
        for entry in range(size // 28):
            put32(data, at + 28 * entry + 4, 0)


def checksum(image):
    data = image.data
    field = image.optional + 64
    padded = bytes(data) + b"\0" * (len(data) % 2)
    total = 0
    for (word,) in struct.iter_unpack("<H", padded):
        total += word
    # The checksum field itself counts as 0.
    total -= u16(data, field) + u16(data, field + 2)
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    put32(data, field, total + len(data))


def main(argv):
    drop_unwinder = False
    clear_mask = 0
    args = list(argv)
    while args and args[0].startswith("--"):
        option = args.pop(0)
        if option == "--drop-unwinder-exports":
            drop_unwinder = True
        elif option == "--clear-dll-characteristics" and args:
            clear_mask = int(args.pop(0), 0)
        else:
            args = []
            break
    if len(args) != 1:
        print("usage: pe-tidy.py [--drop-unwinder-exports] [--clear-dll-characteristics MASK] FILE",
              file=sys.stderr)
        return 2
    path = args[0]
    try:
        with open(path, "rb") as handle:
            image = Image(bytearray(handle.read()))
        if drop_unwinder:
            drop_exports(image, lambda name: UNWINDER_EXPORT.match(name) is not None)
        if clear_mask:
            at = image.optional + 70
            struct.pack_into("<H", image.data, at, u16(image.data, at) & ~clear_mask & 0xFFFF)
        clear_time_stamps(image)
        checksum(image)
    except (PeError, struct.error) as error:
        print("pe-tidy: %s: %s" % (path, error), file=sys.stderr)
        return 1
    folder = os.path.dirname(os.path.abspath(path))
    handle, temporary = tempfile.mkstemp(dir=folder, prefix=".pe-tidy.")
    try:
        with os.fdopen(handle, "wb") as out:
            out.write(image.data)
        os.chmod(temporary, os.stat(path).st_mode & 0o7777)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
