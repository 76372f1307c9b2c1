#!/usr/bin/env bash
# The main job: installs what is missing, builds, and runs the demo.
# For now the demo lists the embedded simulated board through the BIOS item layer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)"
echo "Build done: the programs are in build/bin."
