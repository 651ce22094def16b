#!/usr/bin/env python3
"""Reads the soname (DT_SONAME) a shared library records, the name a module
linked against it will ask the loader for, whatever the file is called.

    elf_soname.py LIBRARY

Prints the soname and exits 0; exits 1 with nothing printed where the
library records none, 2 with a message where the file is no ELF shared
object. Symlinks are followed. Needs no binutils.
"""
import struct
import sys

DT_NULL, DT_STRTAB, DT_SONAME = 0, 5, 14
PT_LOAD, PT_DYNAMIC = 1, 2
ET_DYN = 3


class NotELF(Exception):
    pass


def soname(path):
    """The library's DT_SONAME as a str, or None where it records none."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x7fELF" or len(data) < 64:
        raise NotELF(f"{path} is no ELF file")
    wide = {1: False, 2: True}.get(data[4])
    order = {1: "<", 2: ">"}.get(data[5])
    if wide is None or order is None:
        raise NotELF(f"{path}: unknown ELF class or byte order")
    if struct.unpack_from(order + "H", data, 16)[0] != ET_DYN:
        raise NotELF(f"{path} is no shared object")
    if wide:
        phoff, = struct.unpack_from(order + "Q", data, 32)
        phentsize, phnum = struct.unpack_from(order + "HH", data, 54)
        phdr, dyn = order + "IIQQQQQQ", order + "qQ"
    else:
        phoff, = struct.unpack_from(order + "I", data, 28)
        phentsize, phnum = struct.unpack_from(order + "HH", data, 42)
        phdr, dyn = order + "IIIIIIII", order + "iI"
    loads, dynamic = [], None
    for k in range(phnum):
        fields = struct.unpack_from(phdr, data, phoff + k * phentsize)
        if wide:
            p_type, _, p_offset, p_vaddr, _, p_filesz, _, _ = fields
        else:
            p_type, p_offset, p_vaddr, _, p_filesz = fields[:5]
        if p_type == PT_LOAD:
            loads.append((p_vaddr, p_offset, p_filesz))
        elif p_type == PT_DYNAMIC:
            dynamic = (p_offset, p_filesz)
    if dynamic is None:
        raise NotELF(f"{path} has no dynamic section")
    entries, step = {}, struct.calcsize(dyn)
    for at in range(dynamic[0], dynamic[0] + dynamic[1] - step + 1, step):
        tag, value = struct.unpack_from(dyn, data, at)
        if tag == DT_NULL:
            break
        entries.setdefault(tag, value)
    if DT_SONAME not in entries:
        return None
    # DT_STRTAB holds an address: the file offset is found through the
    # segment that loads it.
    strtab = entries.get(DT_STRTAB)
    offset = next((strtab - vaddr + off for vaddr, off, size in loads
                   if strtab is not None and vaddr <= strtab < vaddr + size), None)
    if offset is None:
        raise NotELF(f"{path}: its string table lies in no loaded segment")
    start = offset + entries[DT_SONAME]
    end = data.find(b"\0", start)
    if end < 0:
        raise NotELF(f"{path}: its soname runs past the end of the file")
    return data[start:end].decode("utf-8", "replace")


def main(argv):
    if len(argv) != 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        name = soname(argv[0])
    except (OSError, NotELF, struct.error) as e:
        print(e, file=sys.stderr)
        return 2
    if name is None:
        return 1
    print(name)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
