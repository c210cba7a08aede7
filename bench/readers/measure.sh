#!/usr/bin/env bash
# Peak memory and time of every reader of outside bytes on its worst input: a file far larger
# than its format allows (sparse, so it costs no disk), a device where a file is expected, a
# very long script line. Each run is capped (time and address space) so that a reader that
# takes all it is given ends instead of taking the machine.
#
#   bench/readers/measure.sh                 the Release build in build
#   BUILD_DIR=other SIZE_MB=2048 bench/readers/measure.sh
#
# Prints one line per reader: the peak resident memory, the wall time and how it ended.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${BUILD_DIR:-build}")
size_mb=${SIZE_MB:-512}
limit_kb=${LIMIT_KB:-4194304}
seconds=${SECONDS_EACH:-30}
game="$build/quellmarsh"
qmz="$build/tools/qmz"
for program in "$game" "$qmz"; do
  [ -x "$program" ] || { echo "measure.sh: $program is not built" >&2; exit 1; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -r "$build/data" "$scratch/data"
truncate -s "${size_mb}M" "$scratch/big"
printf 'key 2\nkey space\npasses 1\n' >"$scratch/restore.script"
{
  printf 'type '
  head -c $((10 * 1024 * 1024)) /dev/zero | tr '\0' 'a'
  printf '\n'
} >"$scratch/long-type.script"
# The largest inputs the limits let through: a script of 1 MiB that is one type line, a
# levels file of 4 MiB, a saved game of 64 KiB.
{
  printf 'key a\nkey 1\ntype '
  head -c $((1024 * 1024 - 20)) /dev/zero | tr '\0' 'a'
  printf '\n'
} >"$scratch/limit-type.script"
head -c $((4 * 1024 * 1024)) /dev/urandom >"$scratch/limit-levels"

# measure NAME DIR COMMAND...: one line of results.
measure() {
  local name=$1 dir=$2
  shift 2
  local log="$scratch/time.log" status=0
  (cd "$dir" && ulimit -v "$limit_kb" && timeout -s KILL "$seconds" /usr/bin/time -v \
    -o "$log" "$@" >"$scratch/out" 2>"$scratch/err" </dev/null) || status=$?
  local peak wall
  peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log" 2>/dev/null || true)
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log" 2>/dev/null || true)
  local said
  said=$(grep -av "^Command" "$scratch/err" | head -c 120 | tr "\n" " " || true)
  [ "$status" -eq 137 ] && said="killed after ${seconds} s"
  printf '%-34s peak %8s kB  %9s  status %3s  %s\n' "$name" "${peak:-?}" "${wall:-?}" \
    "$status" "$said"
}

# The saved game: a huge savegame.001, and a device in its place.
save_dir() {
  rm -f "$scratch/data/savegame.001" "$scratch/data/robostat.001"
  printf '55\r\n70\r\n75\r\n1\r\n1\r\n1\r\n1\r\n123\r\n' >"$scratch/data/savegame.001"
  head -c 223 /dev/zero >"$scratch/data/robostat.001"
  printf '\xd8' | dd of="$scratch/data/robostat.001" bs=1 seek=5 conv=notrunc 2>/dev/null
  printf '\xfd' | dd of="$scratch/data/robostat.001" bs=1 seek=0 conv=notrunc 2>/dev/null
}
save_dir
rm "$scratch/data/savegame.001"
ln "$scratch/big" "$scratch/data/savegame.001"
measure "restore: ${size_mb} MiB savegame.001" "$scratch/data" \
  "$game" --headless --script "$scratch/restore.script"
save_dir
rm "$scratch/data/savegame.001"
ln -s /dev/zero "$scratch/data/savegame.001"
measure "restore: savegame.001 -> /dev/zero" "$scratch/data" \
  "$game" --headless --script "$scratch/restore.script"
save_dir
rm "$scratch/data/savegame.001"
mkfifo "$scratch/data/savegame.001"
measure "restore: savegame.001 is a FIFO" "$scratch/data" \
  "$game" --headless --script "$scratch/restore.script"
save_dir
head -c $((64 * 1024 - 30)) /dev/zero | tr '\0' ' ' >>"$scratch/data/savegame.001"
measure "restore: 64 KiB savegame.001" "$scratch/data" \
  "$game" --headless --script "$scratch/restore.script"
save_dir

measure "script: ${size_mb} MiB file" "$scratch/data" \
  "$game" --headless --script "$scratch/big"
measure "script: /dev/zero" "$scratch/data" "$game" --headless --script /dev/zero
measure "script: 10 MiB type line" "$scratch/data" \
  "$game" --headless --script "$scratch/long-type.script"
measure "script: 1 MiB type line" "$scratch/data" \
  "$game" --headless --script "$scratch/limit-type.script"
measure "qmz levels dump: ${size_mb} MiB" "$scratch" "$qmz" levels dump "$scratch/big"
measure "qmz levels dump: 4 MiB" "$scratch" "$qmz" levels dump "$scratch/limit-levels"
measure "qmz levels dump: /dev/zero" "$scratch" "$qmz" levels dump /dev/zero
measure "qmz levels build: ${size_mb} MiB map" "$scratch" \
  "$qmz" levels build "$scratch/big" "$scratch/levels.out"
measure "qmz sprite decode: ${size_mb} MiB" "$scratch" \
  "$qmz" sprite decode "$scratch/big" "$scratch/out.png"
measure "qmz sprite decode: /dev/zero" "$scratch" \
  "$qmz" sprite decode /dev/zero "$scratch/out.png"
measure "qmz sprite encode: ${size_mb} MiB PNG" "$scratch" \
  "$qmz" sprite encode "$scratch/big" "$scratch/out.001"
