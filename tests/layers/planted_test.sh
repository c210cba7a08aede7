#!/usr/bin/env bash
# The layer check on a small tree: each planted include must be named with its file and
# line, and the clean tree must pass.
set -euo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/src/{services,game,labyrinth,play} "$tree"/tools/level_map
echo '#include "services/screen.h"' >"$tree/src/game/game.h"
echo '#include "game/game.h"' >"$tree/src/labyrinth/frame.cpp"
touch "$tree/src/services/screen.h" "$tree/src/play/tank.h" "$tree/tools/level_map/level_map.h"
"$check" "$tree" >/dev/null || { echo "a clean tree was refused"; exit 1; }

plant() {  # file, line to add, what the report must name
  cp "$tree/$1" "$tree/$1.keep"
  echo "$2" >>"$tree/$1"
  if out=$("$check" "$tree" 2>&1); then echo "not caught: $2 in $1"; exit 1; fi
  grep -qF "$3" <<<"$out" || { echo "report lacks '$3':"; echo "$out"; exit 1; }
  mv "$tree/$1.keep" "$tree/$1"
}
plant src/labyrinth/frame.cpp '#include "play/tank.h"' 'src/labyrinth/frame.cpp:2: "play/tank.h"'
plant src/game/game.h '#include "level_map/level_map.h"' 'src/game/game.h:2: "level_map/level_map.h" reaches from src/ into tools/'
plant src/play/tank.h '#include <SDL.h>' 'src/play/tank.h:1: <SDL.h>'
mkdir "$tree/src/extra" && touch "$tree/src/extra/a.cpp"
plant src/services/screen.h '' 'folder src/extra is not in the layer table'
echo "every planted include named"
