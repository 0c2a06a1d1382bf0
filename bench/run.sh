#!/usr/bin/env bash
# Builds the benchmarks in Release (build-release/) and runs them; each prints its medians.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
# JOBS caps the build's parallel jobs on a shared machine.
cmake --build build-release -j"${JOBS:-$(nproc)}"
for b in build-release/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue # skips the *_autogen folders
  echo "== $(basename "$b")"
  QT_QPA_PLATFORM=offscreen "$b" "$@"
done
echo "== window_keys (the real window)"
bash bench/window_keys.sh build-release
