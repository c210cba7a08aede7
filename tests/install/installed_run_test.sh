#!/usr/bin/env bash
# The installed game, run as a player would: installed into a DESTDIR, started from an empty
# unrelated folder as an ordinary user (uid 65534 when the tests run as root) whose HOME and
# XDG folders lie in a scratch folder.
#   installed_run_test.sh BUILD_DIR CMAKE
set -euo pipefail
build=$(realpath "$1")
cmake=$2

fail() { echo "installed run: $*" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/qm-installed-XXXXXX")
cleanup() { chmod -R u+w "$scratch" 2>/dev/null || true; [ -n "${QM_KEEP:-}" ] || rm -rf "$scratch"; }
trap cleanup EXIT
chmod 755 "$scratch"

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null || fail "running as root needs setpriv to become an ordinary user"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
fi

# The install tree: in the build tree, unless the ordinary user cannot get there.
dest="$build/install-test"
if [ ${#as_user[@]} -gt 0 ] && ! "${as_user[@]}" test -x "$build"; then dest="$scratch/install"; fi
rm -rf "$dest"
DESTDIR="$dest" "$cmake" --install "$build" --prefix /usr >/dev/null
game="$dest/usr/bin/quellmarsh"
data="$dest/usr/share/quellmarsh"
[ -x "$game" ] && [ -x "$dest/usr/bin/qmz" ] || fail "the programs are not installed in bin/"
[ "$(find "$data" -type f | wc -l)" -eq 29 ] || fail "$data does not hold the 29 data files"
share="$dest/usr/share"
for file in applications/quellmarsh.desktop metainfo/io.github.quellmarsh.quellmarsh.metainfo.xml \
  man/man6/quellmarsh.6 man/man1/qmz.1 doc/quellmarsh/LICENSE; do
  [ -f "$share/$file" ] || fail "share/$file is not installed"
done
for size in 16 22 24 32 48 64 128 256; do
  icon="$share/icons/hicolor/${size}x${size}/apps/quellmarsh.png"
  # The PNG signature, then the header chunk's width and height.
  [ "$(od -An -tx1 -j12 -N12 "$icon" 2>/dev/null | tr -d ' \n')" = \
    "$(printf '49484452%08x%08x' "$size" "$size")" ] || fail "$icon is not a ${size}-pixel PNG"
done
echo "ok: the desktop entry, the metainfo, the man pages, the licence and 8 icon sizes are installed"
tree_before=$(cd "$dest" && find . -printf '%p %s %m %T@\n' | sort)

# The user's own folders, which it alone may write; the XDG data folder is not made yet.
user="$scratch/user"
home="$user/home"
xdg="$user/xdg-data"
empty="$user/empty"
mkdir -p "$home" "$empty" "$scratch/scripts" "$scratch/out"
printf 'key 1\nkey space\npasses 2\nkey q\npasses 1\ntype y\nkey enter\nkey a\n' >"$scratch/scripts/save"
printf 'key 2\nkey x\n' >"$scratch/scripts/restore"
printf 'key a\n' >"$scratch/scripts/title"
if [ ${#as_user[@]} -gt 0 ]; then chown -R 65534:65534 "$user" "$scratch/out"; fi

# run NAME DIR PROGRAM ARGS...: the program in DIR as the ordinary user; status, stdout and
# stderr in $scratch/out/NAME.{status,out,err}.
run() {
  local name=$1 dir=$2
  shift 2
  local status=0
  (cd "$dir" && env -i PATH=/usr/bin:/bin HOME="$home" XDG_DATA_HOME="$xdg" \
    XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
    "${as_user[@]}" "$@" >"$scratch/out/$name.out" 2>"$scratch/out/$name.err") || status=$?
  echo "$status" >"$scratch/out/$name.status"
}
status_of() { cat "$scratch/out/$1.status"; }
expect() {  # expect NAME STATUS PATTERN...: the status, and each pattern in its stdout
  local name=$1 want=$2
  shift 2
  [ "$(status_of "$name")" -eq "$want" ] ||
    fail "$name: status $(status_of "$name"), not $want: $(cat "$scratch/out/$name.err")"
  for pattern in "$@"; do
    grep -q -- "$pattern" "$scratch/out/$name.out" || fail "$name: no $pattern in its report"
  done
}

# A new game quit with a save writes the pair into $XDG_DATA_HOME/quellmarsh, made 0700.
run save "$empty" "$game" --headless --script "$scratch/scripts/save"
expect save 0 '"ended": "quit"'
saves="$xdg/quellmarsh"
[ -f "$saves/savegame.001" ] && [ -f "$saves/robostat.001" ] || fail "save: no pair in $saves"
[ "$(stat -c %a "$saves")" = 700 ] || fail "save: $saves has mode $(stat -c %a "$saves"), not 700"
[ -z "$(ls -A "$empty")" ] || fail "save: the current folder got $(ls -A "$empty")"
echo "ok: a new game quit with a save writes the pair into \$XDG_DATA_HOME/quellmarsh (0700)"

# A second run restores it.
run restore "$empty" "$game" --headless --script "$scratch/scripts/restore"
expect restore 0 '"room": 55' '"tank_y": 78'
echo "ok: a second run restores the saved game"

# --save-dir: the pair there, the XDG pair untouched.
xdg_pair=$(cat "$saves"/*.001 | md5sum)
run save_dir "$empty" "$game" --headless --save-dir "$scratch/out/mine" --script \
  "$scratch/scripts/save"
expect save_dir 0 '"ended": "quit"'
[ -f "$scratch/out/mine/savegame.001" ] || fail "--save-dir: no pair in the folder named"
[ "$(cat "$saves"/*.001 | md5sum)" = "$xdg_pair" ] || fail "--save-dir: the XDG pair changed"
echo "ok: --save-dir takes the pair"

# An unwritable save folder: the fatal report, the old pair kept whole, nothing left behind.
locked="$scratch/out/locked"
mkdir -p "$locked"
printf '37\r\n207\r\n123\r\n2\r\n3\r\n1\r\n2\r\n84\r\n' >"$locked/savegame.001"
cp "$saves/robostat.001" "$locked/robostat.001"
if [ ${#as_user[@]} -gt 0 ]; then chown -R 65534:65534 "$locked"; fi
old_pair=$(cd "$locked" && ls -A && cat ./*.001 | md5sum)
chmod 500 "$locked"
run locked "$empty" "$game" --headless --save-dir "$locked" --script "$scratch/scripts/save"
chmod 700 "$locked"
expect locked 1 '"ended": "fatal"' '"message": "Permission denied"'
[ "$(cd "$locked" && ls -A && cat ./*.001 | md5sum)" = "$old_pair" ] ||
  fail "unwritable save folder: the old pair changed"
echo "ok: an unwritable save folder gives the fatal report and keeps the old pair"

# Started in the installed data folder, which the player cannot write: the data from there,
# the save in the XDG folder.
chmod -R a-w "$data"
rm -rf "$saves"
run in_data "$data" "$game" --headless --script "$scratch/scripts/save"
chmod -R u+w "$data"
expect in_data 0 '"ended": "quit"'
[ -f "$saves/savegame.001" ] || fail "in the data folder: the pair is not in $saves"
echo "ok: started in the read-only data folder, the save goes to the XDG folder"

# The window's part is a module the program loads when a window opens: the program links
# none of SDL's libraries, and the installed one finds its module (here without a display,
# which it then says).
! ldd "$game" | grep -q libSDL2 || fail "the program links SDL: a headless run loads it too"
run window "$empty" "$game"
[ "$(status_of window)" -eq 1 ] && grep -q "cannot open a window" "$scratch/out/window.err" ||
  fail "window: status $(status_of window): $(cat "$scratch/out/window.err")"
echo "ok: the window's module is found where it is installed, and only the window loads SDL"

# A program with no data anywhere near it: one line saying where it looked, status 1; with
# --data it plays.
mkdir -p "$scratch/lone"
cp "$game" "$scratch/lone/quellmarsh"
run missing "$empty" "$scratch/lone/quellmarsh" --headless --script "$scratch/scripts/title"
[ "$(status_of missing)" -eq 1 ] || fail "missing data: status $(status_of missing), not 1"
[ "$(wc -l <"$scratch/out/missing.err")" -eq 1 ] ||
  fail "missing data: not one line: $(cat "$scratch/out/missing.err")"
grep -q "^quellmarsh: no data files .* in the current folder $empty, " \
  "$scratch/out/missing.err" || fail "missing data: $(cat "$scratch/out/missing.err")"
[ ! -s "$scratch/out/missing.out" ] || fail "missing data: a report was written"
echo "ok: no data found is one line, status 1: $(cat "$scratch/out/missing.err")"
run data_option "$empty" "$scratch/lone/quellmarsh" --headless --data "$data" \
  --script "$scratch/scripts/title"
expect data_option 0 '"at": "wait"' '"error": null'
echo "ok: --data names the data folder"

# Nothing appeared in, or changed in, the install tree.
tree_after=$(cd "$dest" && find . -printf '%p %s %m %T@\n' | sort)
[ "$tree_before" = "$tree_after" ] ||
  fail "the install tree changed: $(diff <(echo "$tree_before") <(echo "$tree_after") | head -5)"
echo "ok: nothing appears in the install tree"
