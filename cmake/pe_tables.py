"""Reads the export and import tables of a Windows module (PE32 or PE32+) itself, so that the
checks of the Windows build do not depend on how one version of objdump prints them.

  pe_tables.py exports FILE
      one line per export: its ordinal and its name ("-" for an export by ordinal only)
  pe_tables.py imports FILE MODULE
      one line per function imported from MODULE (compared without case): "ordinal N" for an
      import by ordinal, "name NAME" for one by name

Exit status: 0 with the table; 3 when FILE imports nothing from MODULE; 2 when FILE cannot be
read as a module (the reason on standard error). Every read is checked against the file's
size; a malformed file is refused, never read past its end."""
import struct
import sys

# Far more than any real module has: a corrupt count is refused instead of walked.
MAX_ENTRIES = 65536


class Malformed(Exception):
    pass


class Module:
    def __init__(self, data):
        self.data = data
        if self.bytes(0, 2) != b"MZ":
            raise Malformed("no MZ header")
        pe = self.u32(0x3C)
        if self.bytes(pe, 4) != b"PE\0\0":
            raise Malformed("no PE signature")
        sections = self.u16(pe + 6)
        optional_size = self.u16(pe + 20)
        optional = pe + 24
        magic = self.u16(optional)
        if magic == 0x10B:
            self.wide, directories = False, optional + 96
        elif magic == 0x20B:
            self.wide, directories = True, optional + 112
        else:
            raise Malformed(f"unknown optional header magic {magic:#x}")
        self.directory_count = self.u32(directories - 4)
        self.directories = directories
        table = optional + optional_size
        self.sections = [
            (self.u32(entry + 12), max(self.u32(entry + 8), self.u32(entry + 16)),
             self.u32(entry + 20), self.u32(entry + 16))
            for entry in range(table, table + 40 * sections, 40)
        ]

    def bytes(self, offset, size):
        if offset < 0 or offset + size > len(self.data):
            raise Malformed(f"a read of {size} bytes at {offset:#x} lies beyond the file's end")
        return self.data[offset:offset + size]

    def u16(self, offset):
        return struct.unpack("<H", self.bytes(offset, 2))[0]

    def u32(self, offset):
        return struct.unpack("<I", self.bytes(offset, 4))[0]

    def u64(self, offset):
        return struct.unpack("<Q", self.bytes(offset, 8))[0]

    def offset(self, rva):
        """The file offset of a relative virtual address, inside a section's raw data."""
        for address, size, raw, raw_size in self.sections:
            if address <= rva < address + size:
                if rva - address >= raw_size:
                    raise Malformed(f"the address {rva:#x} lies outside its section's data")
                return raw + rva - address
        raise Malformed(f"the address {rva:#x} lies in no section")

    def text(self, rva):
        start = self.offset(rva)
        end = self.data.find(b"\0", start)
        if end < 0:
            raise Malformed(f"the name at {rva:#x} does not end")
        return self.data[start:end].decode("ascii", "replace")

    def directory(self, index):
        if index >= self.directory_count:
            return 0, 0
        entry = self.directories + 8 * index
        return self.u32(entry), self.u32(entry + 4)

    def exports(self):
        rva, size = self.directory(0)
        if rva == 0 or size == 0:
            return []
        table = self.offset(rva)
        base = self.u32(table + 16)
        functions, names = self.u32(table + 20), self.u32(table + 24)
        if functions > MAX_ENTRIES or names > functions:
            raise Malformed(f"{functions} exports with {names} names")
        addresses = self.offset(self.u32(table + 28)) if functions else 0
        name_table = self.offset(self.u32(table + 32)) if names else 0
        ordinal_table = self.offset(self.u32(table + 36)) if names else 0
        named = {}
        for i in range(names):
            index = self.u16(ordinal_table + 2 * i)
            if index >= functions:
                raise Malformed(f"the name {i} points at export {index} of {functions}")
            named[index] = self.text(self.u32(name_table + 4 * i))
        return [(base + index, named.get(index, "-")) for index in range(functions)
                if self.u32(addresses + 4 * index) != 0]

    def imports(self, module):
        rva, size = self.directory(1)
        if rva == 0 or size == 0:
            return None
        descriptor = self.offset(rva)
        for _ in range(MAX_ENTRIES):
            lookup, name, first = (self.u32(descriptor), self.u32(descriptor + 12),
                                   self.u32(descriptor + 16))
            if lookup == 0 and name == 0 and first == 0:
                return None
            if self.text(name).lower() == module.lower():
                return self.thunks(lookup or first)
            descriptor += 20
        raise Malformed("the import directory does not end")

    def thunks(self, rva):
        entry, width = self.offset(rva), 8 if self.wide else 4
        by_ordinal = 1 << (width * 8 - 1)
        found = []
        for _ in range(MAX_ENTRIES):
            value = self.u64(entry) if self.wide else self.u32(entry)
            if value == 0:
                return found
            if value & by_ordinal:
                found.append(f"ordinal {value & 0xFFFF}")
            else:
                found.append(f"name {self.text((value & 0x7FFFFFFF) + 2)}")
            entry += width
        raise Malformed("an import list does not end")


def main(argv):
    if len(argv) < 3 or argv[1] not in ("exports", "imports") or \
            (argv[1] == "imports") != (len(argv) == 4):
        print(__doc__, file=sys.stderr)
        return 2
    try:
        with open(argv[2], "rb") as file:
            module = Module(file.read())
        if argv[1] == "exports":
            for ordinal, name in module.exports():
                print(ordinal, name)
            return 0
        found = module.imports(argv[3])
        if found is None:
            return 3
        print("\n".join(found))
        return 0
    except (OSError, Malformed, struct.error) as error:
        print(f"pe_tables.py: {argv[2]}: {error}", file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
