#!/usr/bin/env python3
"""The dependency rule of the code base, checked on every source and header.

  check_layers.py SOURCE_ROOT [FILE...]

Fails (exit 1, one line per fault) when a file
  - includes a header of a layer above its own, or
  - lies above platform/ and includes a system header: anything in angle brackets that is not
    the C or C++ standard library (or, in tests, benchmarks and fuzz targets, their own
    frameworks).
The layers and the exemptions are the tables below, and only here; docs/architecture.md tells
why they are what they are. With FILE arguments only those files are checked (a planted
include in a test of this script); their paths are taken relative to SOURCE_ROOT.
"""

import pathlib
import re
import sys

# The layers from the bottom up: a folder's files may include headers of their own layer and
# of those below it. A file belongs to the longest folder of this table that holds it.
LAYERS = [
    ["shared"],
    ["platform"],
    ["vcl"],
    ["vcl/dialog"],
    ["biositems"],
    ["app/gs"],
    ["suite"],
    ["hidlink", "syshelper"],
    ["app"],
    ["installdrv", "flashcheck"],
    ["tools"],
    ["tests", "bench", "fuzz"],
]

# Folders (and files) that may include system headers although they lie above platform/
# ("*" stands for one folder), each for its reason:
SYSTEM_HEADER_EXEMPT = [
    # the operating-system layer itself
    "platform",
    # the stand-ins of the maker's components where they imitate something system-specific
    # (keytap's XInput 2 watcher, tiletoast's notifications, vmacpi's sysfs backend, the
    # service's sockets and pipes)
    "suite/*/linux",
    "suite/*/win32",
    "suite/*/*/linux",
    "suite/*/*/win32",
    # the tools that read the screen or show a system dialog themselves
    "tools/xshot",
    "tools/showdialog",
    # the tests, which drive real processes, X servers, compositors and buses from outside
    "tests",
    # the benchmark of the X11 push itself (shared memory against XPutImage)
    "bench/overlay/overlay_bench.cpp",
    # the PNG fuzz target, which puts right the CRCs of the chunks it mutates with zlib's
    "fuzz/png_decode/png_decode_fuzz.cpp",
]

# Outside frameworks that benchmarks are written against.
TEST_FRAMEWORKS = ("gtest/", "gmock/", "benchmark/")

C_HEADERS = {
    "assert.h", "ctype.h", "errno.h", "fenv.h", "float.h", "inttypes.h", "limits.h",
    "locale.h", "math.h", "setjmp.h", "signal.h", "stdarg.h", "stddef.h", "stdint.h",
    "stdbool.h", "stdio.h", "stdlib.h", "string.h", "time.h", "uchar.h", "wchar.h", "wctype.h",
}
CXX_HEADERS = {
    "algorithm", "any", "array", "atomic", "barrier", "bit", "bitset", "cassert", "cctype",
    "cerrno", "cfenv", "cfloat", "charconv", "chrono", "cinttypes", "climits", "clocale",
    "cmath", "codecvt", "compare", "complex", "concepts", "condition_variable", "coroutine",
    "csetjmp", "csignal", "cstdarg", "cstddef", "cstdint", "cstdio", "cstdlib", "cstring",
    "ctime", "cuchar", "cwchar", "cwctype", "deque", "exception", "execution", "filesystem",
    "format", "forward_list", "fstream", "functional", "future", "initializer_list",
    "iomanip", "ios", "iosfwd", "iostream", "istream", "iterator", "latch", "limits", "list",
    "locale", "map", "memory", "memory_resource", "mutex", "new", "numbers", "numeric",
    "optional", "ostream", "queue", "random", "ranges", "ratio", "regex", "scoped_allocator",
    "semaphore", "set", "shared_mutex", "source_location", "span", "sstream", "stack",
    "stdexcept", "stop_token", "streambuf", "string", "string_view", "syncstream",
    "system_error", "thread", "tuple", "type_traits", "typeindex", "typeinfo",
    "unordered_map", "unordered_set", "utility", "valarray", "variant", "vector", "version",
}

SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c", ".in"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(path):
    """The rank and folder of the layer that holds path (a relative POSIX path), or None."""
    best = None
    for rank, folders in enumerate(LAYERS):
        for folder in folders:
            if path == folder or path.startswith(folder + "/"):
                if best is None or len(folder) > len(best[1]):
                    best = (rank, folder)
    return best


def matches(path, pattern):
    parts, wanted = path.split("/"), pattern.split("/")
    return len(parts) >= len(wanted) and all(
        w == "*" or w == p for w, p in zip(wanted, parts))


def system_headers_allowed(path):
    return any(matches(path, pattern) for pattern in SYSTEM_HEADER_EXEMPT)


def check(root, relative):
    faults = []
    own = layer_of(relative)
    if own is None:
        return faults
    try:
        text = (root / relative).read_text(encoding="utf-8", errors="replace")
    except OSError as error:
        return [f"{relative}: cannot be read ({error.strerror})"]
    for number, line in enumerate(text.splitlines(), 1):
        found = INCLUDE.match(line)
        if not found:
            continue
        bracket, header = found.groups()
        where = f"{relative}:{number}"
        if bracket == "<":
            if header in CXX_HEADERS or header in C_HEADERS:
                continue
            if LAYERS[own[0]] == LAYERS[-1] and header.startswith(TEST_FRAMEWORKS):
                continue
            if not system_headers_allowed(relative):
                faults.append(f"{where}: includes the system header <{header}> above platform/")
            continue
        target = layer_of(header)
        if target is not None and target[0] > own[0]:
            faults.append(f"{where}: {own[1]}/ includes \"{header}\" of {target[1]}/, "
                          "a layer above its own")
    return faults


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = pathlib.Path(argv[1]).resolve()
    if len(argv) > 2:
        files = [pathlib.PurePosixPath(name).as_posix() for name in argv[2:]]
    else:
        files = sorted(
            path.relative_to(root).as_posix()
            for folders in LAYERS for folder in folders
            for path in (root / folder).rglob("*")
            if path.suffix in SOURCE_SUFFIXES and path.is_file())
        files = sorted(set(files))
    faults = [fault for name in files for fault in check(root, name)]
    for fault in faults:
        print(fault)
    if faults:
        print(f"check_layers: {len(faults)} includes break the dependency rule", file=sys.stderr)
        return 1
    print(f"check_layers: {len(files)} files keep the dependency rule")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
