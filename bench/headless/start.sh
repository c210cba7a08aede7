#!/bin/sh
# The headless run's start-up: perf stat over RUNS runs of an empty script (the program's
# start, the title drawn, the report written), and how many of PROBES runs sent a SIGTERM
# DELAY_MS after they were started answer it with their report (exit status 143) rather
# than die of it. Run from the top of the tree after a build: bench/headless/start.sh [BUILD]
set -eu
build=${1:-build}
program=$(cd "$build" && pwd)/quellmarsh
runs=${RUNS:-100}
probes=${PROBES:-200}
delay_ms=${DELAY_MS:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: > "$work/empty.txt"
cd "$build/data"
echo "quellmarsh: $(ldd "$program" | grep -c '=>') shared libraries"
if command -v perf > /dev/null; then
  perf stat -r "$runs" "$program" --headless --script "$work/empty.txt" 2>&1 > /dev/null |
    grep -E 'task-clock|page-faults|elapsed'
else
  echo "perf is not installed (linux-perf): no start-up figure"
fi
python3 - "$program" "$work/empty.txt" "$probes" "$delay_ms" <<'PY'
import signal, subprocess, sys, time
program, script, probes, delay = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
answered = 0
for _ in range(probes):
    # Popen returns once the program has been executed: the delay counts from there.
    run = subprocess.Popen([program, "--headless", "--script", script],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(delay / 1000)
    run.send_signal(signal.SIGTERM)
    answered += run.wait() == 143
print(f"SIGTERM {delay:g} ms after the start: {answered} of {probes} runs wrote their report")
PY
