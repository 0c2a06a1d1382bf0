#!/usr/bin/env bash
# Installs what is missing, then configures and builds into build/ (the app is build/tandu).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)"
