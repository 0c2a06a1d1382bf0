#!/usr/bin/env bash
# Rewrites every golden file below tests/fixtures (the highlighter's dumps, the exporters' XML and
# the readers' outlines of exported documents) from the current build. Every test runs with
# TANDU_REGENERATE_GOLDENS set, so a new golden comparison needs no entry here. Run it only after an
# intended change to what is compared, then review the diff it prints the names of.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DBUILD_TESTING=ON >/dev/null
cmake --build build -j4
TANDU_REGENERATE_GOLDENS=1 QT_QPA_PLATFORM=offscreen ctest --test-dir build -j4 --output-on-failure
git status --short tests/fixtures
