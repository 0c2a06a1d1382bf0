#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Tandu need, only those missing.
# Safe to run again: with everything present it installs nothing and asks nothing.
#   scripts/setup.sh          build, run and test dependencies
#   scripts/setup.sh --docs   also LibreOffice, for looking at exported documents by hand
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins qt6-image-formats-plugins
  libcmark-gfm-dev libcmark-gfm-extensions-dev libsource-highlight-dev
  libarchive-dev zlib1g-dev nlohmann-json3-dev libhunspell-dev
  # run: exports draw every script in every face; DejaVu covers Latin, Greek, Cyrillic, Hebrew and
  # upright Arabic, Amiri brings Arabic with slanted and bold faces, Noto CJK Chinese, Japanese
  # and Korean with real bold weights
  fonts-dejavu-core fonts-hosny-amiri fonts-noto-cjk fonts-noto-color-emoji xdg-utils qt6-translations-l10n
  # run: the spelling dictionaries the editor offers first (any other installed one is offered too)
  hunspell-es hunspell-en-us
  # tests: real readers of what we write, and a virtual screen
  poppler-utils qpdf pandoc python3 python3-docx unzip zip libarchive-tools 7zip
  xvfb xauth xdotool imagemagick x11-utils xclip
  # benchmarks: the cmark-gfm command the renderer is measured against
  cmark-gfm
)
[ "${1:-}" = "--docs" ] && packages+=(libreoffice-writer-nogui)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
