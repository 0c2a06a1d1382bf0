#!/usr/bin/env bash
# Builds the benchmarks in Release (build-release/) and runs them; each prints its medians.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
cmake --build build-release -j"$(nproc)"
for b in build-release/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue # skips the *_autogen folders
  echo "== $(basename "$b")"
  QT_QPA_PLATFORM=offscreen "$b" "$@"
done
