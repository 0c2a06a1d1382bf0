#!/usr/bin/env bash
# Checks that the includes below src/app point the way the layers do (the README's map):
#   utils <- storage <- markdown <- exporters <- ui, themes, models and spelling beside them
#   (markdown takes the paper colours of highlighted code from themes);
# that storage and spelling use Qt Core alone and markdown, exporters and themes no widget; that the editors,
# dialogs and features know no window or action; and that the action managers know the window
# only as ActionHost. Prints every include that breaks a rule
# and fails if there is one. Argument: Qt's include folder (default: asked of qmake6, or Debian's).
set -euo pipefail
cd "$(dirname "$0")/.."
qt_headers=${1:-$(qmake6 -query QT_INSTALL_HEADERS 2>/dev/null || echo /usr/include/x86_64-linux-gnu/qt6)}

declare -A may_use=(
  [utils]=""
  [storage]="utils"
  [markdown]="utils storage themes"
  [themes]="utils storage"
  [models]="utils storage"
  [spelling]="utils storage"
  [exporters]="utils storage markdown themes"
  [ui]="utils storage markdown themes models exporters spelling"
)

broken=0
report() {
  echo "$1"
  broken=1
}

for layer in "${!may_use[@]}"; do
  [ -d "src/app/$layer" ] || continue
  while IFS=: read -r file line text; do
    used=$(sed -E 's|.*#include "app/([a-z_]+)/.*|\1|' <<<"$text")
    [ "$used" = "$layer" ] && continue
    [[ " ${may_use[$layer]} " == *" $used "* ]] && continue
    report "$file:$line: $layer may not include $used: $text"
  done < <(grep -rnE '^#include "app/[a-z_]+/' "src/app/$layer" || true)
done

# Qt's own headers by module: storage reads files and settings only; the layers that run off the
# GUI thread draw no widget.
qt_module_rule() { # layer, allowed test (core|nowidgets)
  local layer=$1 rule=$2
  while IFS=: read -r file line text; do
    header=$(sed -E 's|.*#include <([A-Za-z/]+)>.*|\1|' <<<"$text")
    header=${header##*/}
    if [ "$rule" = core ] && [ ! -e "$qt_headers/QtCore/$header" ]; then
      report "$file:$line: $layer uses Qt Core alone: $text"
    elif [ "$rule" = nowidgets ] && [ -e "$qt_headers/QtWidgets/$header" ]; then
      report "$file:$line: $layer draws no widget: $text"
    fi
  done < <(grep -rnE '^#include <Q' "src/app/$layer" || true)
}
if [ -d "$qt_headers/QtCore" ]; then
  qt_module_rule storage core
  qt_module_rule spelling core
  for layer in markdown exporters themes; do
    qt_module_rule "$layer" nowidgets
  done
else
  report "Qt's headers not found in $qt_headers"
fi

# The window connects to the widgets' signals, never the other way round.
for part in editors dialogs features; do
  while IFS=: read -r file line text; do
    report "$file:$line: ui/$part knows no window or action: $text"
  done < <(grep -rnE '^#include "app/ui/(views|managers)/' "src/app/ui/$part" || true)
done

while IFS=: read -r file line text; do
  report "$file:$line: the actions reach the window through ActionHost: $text"
done < <(grep -rnE '^#include "app/ui/views/main_window\.h"' src/app/ui/managers || true)

exit $broken
