#!/usr/bin/env python3
"""Plants includes in a small tree and checks what cmake/check_layers.py says of each."""

import pathlib
import subprocess
import sys
import tempfile

CHECKER = pathlib.Path(__file__).resolve().parent / "check_layers.py"

# file, its include line, whether the rule holds
CASES = [
    ("app/Main.cpp", '#include "installdrv/installation.h"', False),
    ("suite/flash/flash_control.cpp", '#include "flashcheck/flash_check.h"', False),
    ("platform/kernel32/modules.cpp", '#include "vcl/form.h"', False),
    ("shared/level_slots.h", '#include "platform/core/types.h"', False),
    ("vcl/form.cpp", "#include <unistd.h>", False),
    ("app/gs/layered_window.cpp", "#include <X11/Xlib.h>", False),
    ("bench/overlay/other_bench.cpp", "#include <sys/shm.h>", False),
    ("app/Main.cpp", '#include "biositems/bios_item.h"', True),
    ("app/Main.cpp", '#include "shared/cli/standard_options.h"', True),
    ("vcl/form.cpp", "#include <vector>", True),
    ("syshelper/VmSysHelper.h", "#include <stdbool.h>", True),
    ("platform/kernel32/linux/process_linux.cpp", "#include <unistd.h>", True),
    ("suite/keytap/linux/key_watcher.cpp", "#include <X11/extensions/XInput2.h>", True),
    ("suite/hid/casesim/win32/pipe.cpp", "#include <windows.h>", True),
    ("suite/keytap/key_codes.cpp", "#include <X11/keysym.h>", False),
    ("tests/platform/kernel32/process_test.cpp", "#include <sys/wait.h>", True),
    ("bench/overlay/overlay_bench.cpp", "#include <X11/Xutil.h>", True),
    ("bench/overlay/overlay_bench.cpp", "#include <benchmark/benchmark.h>", True),
]


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        for name, line, holds in CASES:
            path = root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(f"// planted\n  {line}\nint x;\n", encoding="utf-8")
            result = subprocess.run([sys.executable, str(CHECKER), str(root), name],
                                    capture_output=True, text=True, check=False)
            if (result.returncode == 0) != holds:
                failures += 1
                print(f"FAILED: {name} with {line}: exit {result.returncode}, expected "
                      f"{'0' if holds else '1'}\n{result.stdout}{result.stderr}")
            elif not holds and f"{name}:2:" not in result.stdout:
                failures += 1
                print(f"FAILED: {name} with {line}: the fault does not name the line\n"
                      f"{result.stdout}")
            path.unlink()
    if failures == 0:
        print(f"check_layers_test: {len(CASES)} planted includes judged as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
