#!/usr/bin/env bash
# Installs what is missing, then configures and builds into build/ (the app is build/tandu).
# Arguments go to CMake's configure step (e.g. -DBUILD_TESTING=OFF for the app alone).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build "$@" >/dev/null
cmake --build build -j"$(nproc)"
