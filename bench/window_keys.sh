#!/usr/bin/env bash
# Keys in the real window: GUI-thread CPU per key typed into a code line of the 1 MB and the 5 MB
# notes (about 470 code blocks per MB), in the tandu executable and in a plain QTextEdit window
# holding the same note (bench_editor plain-window), each on a virtual screen of its own.
# Keys go through xdotool 250 ms apart, in bursts of 10; a burst's cost is the CPU the GUI thread
# took over it (/proc/PID/task/PID/schedstat) less what the same thread took idle over as long a
# span right before (the burst's xdotool runs take a little longer than that span; the tandu
# autosave two seconds after the last key falls outside both). The two windows take bursts in turns, A B A B, 5 pairs per figure; the medians,
# their spread and the ratio (pair by pair) are printed.
#   bench/window_keys.sh [BUILD_DIR]     (default build-release; needs Xvfb and xdotool;
#                                         SIZES="1" types into the 1 MB note only; SHOTS=DIR
#                                         keeps screenshots of both windows after the keys)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
tandu=$build/tandu
bench=$build/bench/bench_editor
pairs=5
burst=10
for tool in Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "window_keys: $tool is missing, skipped"; exit 0; }
done

work=$(mktemp -d /tmp/window_keys.XXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A virtual screen; prints its display number.
new_screen() {
  local n=120
  while [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
  echo "$n"
}

cpu_ns() { awk '{print $1}' "/proc/$1/task/$1/schedstat"; }
now_ns() { date +%s%N; }

# Types `burst` keys into the focused window of display $1, GUI thread of $2; prints the CPU per
# key in ms, less what the thread took idle over as long a span just before. The idle span comes
# first: the autosave that follows the last key by two seconds is not the keys' cost.
type_burst() {
  local display=$1 pid=$2 key=$3
  local span c0 c1 c2
  span=$(python3 -c "print($burst * 0.25 + 0.25)")
  c0=$(cpu_ns "$pid")
  sleep "$span"
  c1=$(cpu_ns "$pid")
  for _ in $(seq "$burst"); do
    DISPLAY=":$display" xdotool key "$key"
    sleep 0.25
  done
  sleep 0.25 # the last key's work ends before the count is read
  c2=$(cpu_ns "$pid")
  python3 -c "print(max(0.0, (($c2 - $c1) - ($c1 - $c0)) / 1e6 / $burst))"
}

# Waits until the GUI thread of $1 takes under 2% of a core over a second: Qt lays a long note out
# in the background for a while after it is shown, and bursts timed meanwhile would measure that.
wait_idle() {
  local pid=$1 c0 c1
  for _ in $(seq 900); do
    c0=$(cpu_ns "$pid"); sleep 1; c1=$(cpu_ns "$pid")
    [ $((c1 - c0)) -lt 20000000 ] && return 0
  done
  echo "window_keys: process $pid never went idle" >&2
  return 1
}

# Puts the cursor at the end of the note's last code line: the note ends with a code block and
# one line of prose ("Fin de la nota.") before its final empty line.
to_code_line() {
  local display=$1 window=$2
  DISPLAY=":$display" xdotool windowfocus --sync "$window"
  local geometry w h
  geometry=$(DISPLAY=":$display" xdotool getwindowgeometry --shell "$window")
  w=$(echo "$geometry" | sed -n 's/^WIDTH=//p'); h=$(echo "$geometry" | sed -n 's/^HEIGHT=//p')
  DISPLAY=":$display" xdotool mousemove --window "$window" $((w * 2 / 3)) $((h / 2)) click 1
  sleep 0.5
  DISPLAY=":$display" xdotool key ctrl+End
  sleep 1
  for _ in 1 2 3 4; do DISPLAY=":$display" xdotool key Up; sleep 0.2; done
  DISPLAY=":$display" xdotool key End
  sleep 1
}

measure_size() {
  local mb=$1
  local vault=$work/vault_$mb home=$work/home_$mb
  mkdir -p "$vault" "$home/.config/TanduApp"
  { cat "$work/nota_${mb}MB.md"
    printf '\n\n```python\nvalor = calcula(1, 2)  # suma\notra = valor * 2\n```\n\nFin de la nota.\n'
  } >"$vault/nota.md"
  printf '{\n  "last_opened_note": "nota.md"\n}\n' >"$vault/config.json"
  printf '[General]\nlast_vault_path=%s\n' "$vault" >"$home/.config/TanduApp/Tandu.conf"

  local d_app d_plain app_pid plain_pid
  d_app=$(new_screen)
  env -u QT_QPA_PLATFORM DISPLAY=":$d_app" HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home" \
    "$tandu" >"$work/app_$mb.log" 2>&1 &
  app_pid=$!; pids+=("$app_pid")
  d_plain=$(new_screen)
  env -u QT_QPA_PLATFORM DISPLAY=":$d_plain" XDG_RUNTIME_DIR="$home" "$bench" plain-window "$vault/nota.md" \
    >"$work/plain_$mb.log" 2>&1 &
  plain_pid=$!; pids+=("$plain_pid")

  for _ in $(seq 600); do grep -q "Start-up: main window shown" "$work/app_$mb.log" && break; sleep 0.1; done
  grep -q "Start-up: main window shown" "$work/app_$mb.log" || { echo "tandu did not start"; exit 1; }
  sleep 3 # the note's layout and first paints
  local w_app w_plain
  w_app=$(DISPLAY=":$d_app" xdotool search --onlyvisible --name 'Tandu' | tail -1)
  w_plain=$(DISPLAY=":$d_plain" timeout 60 xdotool search --sync --onlyvisible --name 'QTextEdit plano' | head -1)
  sleep 2
  to_code_line "$d_app" "$w_app"
  to_code_line "$d_plain" "$w_plain"
  wait_idle "$app_pid"
  wait_idle "$plain_pid"

  local kind key
  for kind in letter Return; do
    key=$([ "$kind" = letter ] && echo x || echo Return)
    local a=() b=()
    for _ in $(seq "$pairs"); do
      wait_idle "$app_pid"
      DISPLAY=":$d_app" xdotool windowfocus --sync "$w_app"
      a+=("$(type_burst "$d_app" "$app_pid" "$key")")
      wait_idle "$plain_pid"
      DISPLAY=":$d_plain" xdotool windowfocus --sync "$w_plain"
      b+=("$(type_burst "$d_plain" "$plain_pid" "$key")")
    done
    python3 - "$mb" "$kind" "${a[*]}" "${b[*]}" "$burst" <<'EOF'
import statistics, sys
mb, kind, burst = sys.argv[1], sys.argv[2], sys.argv[5]
a, b = [float(x) for x in sys.argv[3].split()], [float(x) for x in sys.argv[4].split()]
def spread(v):
    v = sorted(v)
    at = lambda q: v[min(len(v) - 1, int(q * (len(v) - 1) + 0.5))]
    return at(0.1), at(0.9)
r = [x / y if y > 0 else float("inf") for x, y in zip(a, b)]
print(f"real window, {mb} MB note, {kind} at the end of a code line: GUI-thread CPU per key, less idle")
for name, v in (("tandu", a), ("QTextEdit", b)):
    lo, hi = spread(v)
    print(f"    {name:<10} median {statistics.median(v):9.2f} ms  [p10 {lo:.2f}, p90 {hi:.2f}]")
lo, hi = spread(r)
print(f"    ratio      median {statistics.median(r):9.2f}x    [p10 {lo:.2f}, p90 {hi:.2f}]  ({len(r)} pairs of {burst}-key bursts, A B A B)")
EOF
  done
  # SHOTS=DIR keeps a picture of both windows after the keys, to see where they went.
  if [ -n "${SHOTS:-}" ]; then
    DISPLAY=":$d_app" import -window root "$SHOTS/tandu_${mb}MB.png"
    DISPLAY=":$d_plain" import -window root "$SHOTS/plain_${mb}MB.png"
  fi
  kill "$app_pid" "$plain_pid" 2>/dev/null || true
  wait "$app_pid" "$plain_pid" 2>/dev/null || true
}

QT_QPA_PLATFORM=offscreen "$bench" generate "$work" >/dev/null
for mb in ${SIZES:-1 5}; do measure_size "$mb"; done
