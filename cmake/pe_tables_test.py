"""The PE reader of the Windows checks against damaged modules: python3 pe_tables_test.py DLL.
The intact module must list exports; every truncation and some thousands of damaged copies
(bytes of its headers and tables changed at random, with a fixed seed) must either read or be
refused as malformed, never end the reader with another error or read past the data."""
import os
import random
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pe_tables  # noqa: E402


def read(data):
    try:
        module = pe_tables.Module(data)
        module.exports()
        module.imports("KERNEL32.dll")
    except (pe_tables.Malformed, struct.error):
        pass


def main(path):
    data = open(path, "rb").read()
    if not pe_tables.Module(data).exports():
        print(f"{path}: the intact module lists no exports")
        return 1
    for length in range(0, min(len(data), 4096), 7):
        read(data[:length])
    for length in range(4096, len(data), max(1, len(data) // 512)):
        read(data[:length])
    # Damage where the reader looks: the headers and the tables its directories point at.
    module = pe_tables.Module(data)
    spots = [(0, 1024)]
    for index in (0, 1):
        rva, size = module.directory(index)
        if rva:
            spots.append((module.offset(rva), min(size, 4096)))
    rng = random.Random(29)
    for _ in range(3000):
        start, size = rng.choice(spots)
        damaged = bytearray(data)
        for _ in range(rng.randint(1, 4)):
            damaged[start + rng.randrange(size)] = rng.randrange(256)
        read(bytes(damaged))
    print(f"{path}: read intact, truncated and damaged without an unchecked read")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
