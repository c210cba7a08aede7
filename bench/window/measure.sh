#!/usr/bin/env bash
# Measures the game's window on a private virtual display (Xvfb, so no GPU: the path a
# machine without one takes): start-up to the first frame and to the title, CPU use idle at
# the title, standing still in a room and while driving in a room, peak memory, and the pass rate held while driving;
# with sound (SDL's disk driver unless SDL_AUDIODRIVER says otherwise) and, to compare,
# muted; then the level check's winning route played back in the window for ROUTE_SECONDS,
# with sound and muted: the effects' latency, the audio thread's CPU, the pass rate and the
# longest gap between passes; and, while driving, the time from a key press to the frame
# that shows its effect.
#
#   bench/window/measure.sh                 Release build in build-bench, real data files
#   DRIVE_SECONDS=60 IDLE_SECONDS=10 RUNS=5 bench/window/measure.sh
#   COMPARE_OPENGL=1 bench/window/measure.sh   also the same through SDL's OpenGL renderer
#   ROUTE_SECONDS=0 bench/window/measure.sh    without the route
#   GAME_CPU=0 DISPLAY_CPU=1 bench/window/measure.sh   the game and Xvfb each on a core of
#                                              their own (taskset), away from other work
#   STILL_ONLY=1 bench/window/measure.sh       only standing still in a room, RUNS times
#
# Needs xvfb, xdotool, x11-utils and libxtst-dev (./scripts/test installs them).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build-bench}
drive_seconds=${DRIVE_SECONDS:-60}
idle_seconds=${IDLE_SECONDS:-10}
runs=${RUNS:-5}
route_seconds=${ROUTE_SECONDS:-90}
still_only=${STILL_ONLY:-}
game_pin=()
display_pin=()
[ -n "${GAME_CPU:-}" ] && game_pin=(taskset -c "$GAME_CPU")
[ -n "${DISPLAY_CPU:-}" ] && display_pin=(taskset -c "$DISPLAY_CPU")

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "measure.sh: $tool is not installed" >&2; exit 1; }
done

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQM_BENCH=OFF >/dev/null
cmake --build "$build" --target quellmarsh qmz data -j "${QM_JOBS:-$(nproc)}" >/dev/null
sender="$build/qm_key_sender"
c++ -O2 -std=c++20 bench/window/key_sender.cpp -o "$sender" -lXtst -lX11
game=$(realpath "$build/quellmarsh")
data=$(realpath "$build/data")

scratch=$(mktemp -d)
xvfb_pid=""
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill -TERM "$game_pid" 2>/dev/null && wait "$game_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
  [ -n "${KEEP_TRACE:-}" ] && cp "$scratch/trace" "$scratch/sent" "$KEEP_TRACE/" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

${display_pin[@]+"${display_pin[@]}"} Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$scratch/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$scratch/display")"
export SDL_VIDEODRIVER=x11
# The player's own window settings are neither read nor written.
export XDG_CONFIG_HOME="$scratch/config"
ticks=$(getconf CLK_TCK)
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-disk}
export SDL_DISKAUDIOFILE="$scratch/audio.raw"
game_args=()

now() { date +%s.%N; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# Waits until the game's trace has a line matching $1; prints the time in it.
wait_trace() {
  for _ in $(seq 400); do
    if grep -q "$1" "$scratch/trace"; then grep "$1" "$scratch/trace" | head -1 | awk '{print $NF}'; return; fi
    sleep 0.025
  done
  echo "measure.sh: the game never said '$1'; it said:" >&2
  cat "$scratch/trace" >&2
  exit 1
}
# Sets started_at and game_pid.
start_game() {
  started_at=$(now)
  (cd "$data" && exec ${game_pin[@]+"${game_pin[@]}"} env QM_WINDOW_TRACE=1 "$game" ${game_args[@]+"${game_args[@]}"} "$@" \
    2>"$scratch/trace") &
  game_pid=$!
}
stop_game() {
  kill -TERM "$game_pid"
  wait "$game_pid" || true
  game_pid=""
}
ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", (b - a) * 1000 }'; }
percent() { awk -v t="$1" -v hz="$ticks" -v s="$2" 'BEGIN { printf "%.1f", t / hz / s * 100 }'; }

# Each thread's name and its CPU time so far in ns (the scheduler's own count, finer than
# clock ticks), one line each: "tid name ns".
thread_times() {
  local task
  for task in /proc/"$1"/task/*; do
    [ -r "$task/schedstat" ] || continue
    printf '%s %s %s\n' "${task##*/}" "$(tr ' ' '_' <"$task/comm")" "$(awk '{print $1}' "$task/schedstat")"
  done
}

# Standing still in the first room (it has no orb): the passes run, the strength bar is
# drawn again every pass with the same pixels, and nothing new is sent to the display.
# The whole process's share and each thread's (SDL's audio thread among them).
stand_still() {
  window=$(xdotool search --sync --name '^Quellmarsh($| - )' | head -1)
  xdotool windowfocus --sync "$window"
  xdotool key 1
  sleep 1
  xdotool key x space
  sleep 1
  thread_times "$game_pid" >"$scratch/threads.a"
  a=$(cpu_ticks "$game_pid")
  sleep "$idle_seconds"
  b=$(cpu_ticks "$game_pid")
  thread_times "$game_pid" >"$scratch/threads.b"
  echo "CPU standing still in a room: $(percent $((b - a)) "$idle_seconds") % of a core over ${idle_seconds} s"
  LC_ALL=C join <(LC_ALL=C sort "$scratch/threads.a") <(LC_ALL=C sort "$scratch/threads.b") | awk -v s="$idle_seconds" '
    { share = ($5 - $3) / 1e9 / s * 100; total += share
      if (share >= 0.005) line = line sprintf(", %s %.2f", $2, share) }
    END { printf "  by thread (%% of a core): all %.2f%s\n", total, line }'
}

measure() {
  local label=$1
  echo "== $label"
  local firsts=() titles=()
  for _ in $(seq "$runs"); do
    : >"$scratch/trace"
    start_game
    first=$(wait_trace "first frame at")
    title=$(wait_trace "first wait shown at")
    firsts+=("$(ms "$started_at" "$first")")
    titles+=("$(ms "$started_at" "$title")")
    stop_game
  done
  echo "start-up to the first frame (ms, $runs runs): ${firsts[*]}"
  echo "start-up to the title shown (ms, $runs runs): ${titles[*]}"
  grep -m1 "qm-window: video" "$scratch/trace" | sed 's/^qm-window: /render path: /'

  : >"$scratch/trace"
  start_game
  wait_trace "first wait shown at" >/dev/null
  sleep 1
  a=$(cpu_ticks "$game_pid")
  sleep "$idle_seconds"
  b=$(cpu_ticks "$game_pid")
  echo "CPU idle at the title: $(percent $((b - a)) "$idle_seconds") % of a core over ${idle_seconds} s"

  stand_still
  stop_game
  echo "frames shown in that run, the title, the menu and the room's first steps among them: $(grep -o '[0-9]* frames$' "$scratch/trace" | awk '{print $1}')"

  : >"$scratch/trace"
  start_game
  wait_trace "first wait shown at" >/dev/null
  window=$(xdotool search --sync --name '^Quellmarsh($| - )' | head -1)
  xdotool windowfocus --sync "$window"
  xdotool key 1
  sleep 1
  xdotool key x
  sleep 0.3
  a=$(cpu_ticks "$game_pid")
  started=$(now)
  # Right and Left in turn at random moments, so the tank keeps moving and stays in its
  # room; each press's moment is paired with the frame that showed the pass that read it.
  "$sender" "$((drive_seconds * 2))" 300 700 Right Left >"$scratch/sent"
  b=$(cpu_ticks "$game_pid")
  elapsed=$(awk -v s="$started" -v n="$(now)" 'BEGIN { printf "%.2f", n - s }')
  echo "CPU while driving: $(percent $((b - a)) "$elapsed") % of a core over ${elapsed} s"
  echo "peak memory: $(awk '/VmHWM/ {printf "%.1f MB", $2 / 1024}' "/proc/$game_pid/status")"
  stop_game
  grep "longest run" "$scratch/trace" | sed 's/^qm-window: /passes: /'
  grep "qm-window: audio" "$scratch/trace" | sed 's/^qm-window: //'
  grep "key shown at" "$scratch/trace" | awk '{print $NF}' >"$scratch/shown"
  paste -d' ' <(awk '{print $2}' "$scratch/sent") "$scratch/shown" | awk '
    NF == 2 { d[n++] = ($2 - $1) * 1000 }
    END {
      if (n == 0) { print "key to frame shown: no key was shown"; exit }
      for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) if (d[j] < d[i]) { t = d[i]; d[i] = d[j]; d[j] = t }
      median = n % 2 ? d[(n - 1) / 2] : (d[n / 2 - 1] + d[n / 2]) / 2
      printf "key to frame shown: median %.0f ms, max %.0f ms (%d keys)\n", median, d[n - 1], n
    }'
  sent=$(wc -l <"$scratch/sent")
  shown=$(wc -l <"$scratch/shown")
  [ "$sent" -eq "$shown" ] || echo "measure.sh: $sent keys sent but $shown shown; the pairs are unreliable" >&2
}

# The winning route played back in the window for a while, then closed.
play_route() {
  echo "== $1"
  : >"$scratch/trace"
  start_game --script "$scratch/route.txt"
  wait_trace "first frame at" >/dev/null
  a=$(cpu_ticks "$game_pid")
  sleep "$route_seconds"
  b=$(cpu_ticks "$game_pid")
  echo "CPU over ${route_seconds} s of the route: $(percent $((b - a)) "$route_seconds") % of a core"
  stop_game
  grep "longest run" "$scratch/trace" | sed 's/^qm-window: /passes: /'
  grep "qm-window: audio" "$scratch/trace" | sed 's/^qm-window: //'
  echo "effects mixed: $(grep -c "qm-window: sound .* after" "$scratch/trace" || true)"
}

if [ -n "$still_only" ]; then
  for args in "" "--mute"; do
    echo "== standing still in a room, sound through SDL's $SDL_AUDIODRIVER driver${args:+, $args}"
    for _ in $(seq "$runs"); do
      : >"$scratch/trace"
      start_game $args
      wait_trace "first wait shown at" >/dev/null
      stand_still
      stop_game
      echo "  frames shown in that run: $(grep -o '[0-9]* frames$' "$scratch/trace" | awk '{print $1}')"
    done
  done
  exit 0
fi

measure "window on Xvfb, the path chosen without a GPU, sound through SDL's $SDL_AUDIODRIVER driver"
game_args=(--mute)
measure "the same, muted"
game_args=()
if [ -n "${COMPARE_OPENGL:-}" ]; then
  SDL_RENDER_DRIVER=opengl measure "for comparison: SDL's OpenGL renderer (llvmpipe on the CPU)"
fi
if [ "$route_seconds" -gt 0 ]; then
  "$build/tools/qmz" levels check --dir "$data" --script-out "$scratch/route.txt" >/dev/null
  play_route "the level check's route played back, sound through SDL's $SDL_AUDIODRIVER driver"
  game_args=(--mute)
  play_route "the same, muted"
  game_args=()
fi
