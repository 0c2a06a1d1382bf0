#!/usr/bin/env bash
# Rewrites the highlighter's reference dumps (tests/fixtures/editor/highlighter/*.golden) from the
# current build. Run it only after an intended change to the highlighting, then review the diff.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build --target test_markdown_highlighter -j"$(nproc)"
TANDU_REGENERATE_GOLDENS=1 QT_QPA_PLATFORM=offscreen build/tests/test_markdown_highlighter golden
git status --short tests/fixtures/editor/highlighter
