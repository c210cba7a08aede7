#!/usr/bin/env bash
# The reader check on a small tree: each planted reader must be named with its file and
# line, and the clean tree must pass.
set -euo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/src/{services,hosts/sdl} "$tree"/tools/levels_render
echo 'std::string text; read_whole_file(path, 1024, bytes, error);' >"$tree/src/hosts/sdl/settings.cpp"
printf '%s\n' '  std::ofstream out(path);  // writing is no reading' \
  'const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL, 0644);' >"$tree/tools/levels_render/render.cpp"
echo 'int fd = ::open(name.c_str(), O_RDONLY);' >"$tree/src/services/host_files_posix.cpp"
"$check" "$tree" >/dev/null || { echo "a clean tree was refused"; "$check" "$tree"; exit 1; }

plant() {  # file, line to add, what the report must name
  cp "$tree/$1" "$tree/$1.keep"
  echo "$2" >>"$tree/$1"
  if out=$("$check" "$tree" 2>&1); then echo "not caught: $2 in $1"; exit 1; fi
  grep -qF "$3" <<<"$out" || { echo "report lacks '$3':"; echo "$out"; exit 1; }
  mv "$tree/$1.keep" "$tree/$1"
}
plant src/hosts/sdl/settings.cpp '  std::ifstream in(*path_, std::ios::binary);' 'src/hosts/sdl/settings.cpp:2: std::ifstream'
plant tools/levels_render/render.cpp 'FILE* f = fopen(route, "rb");' 'tools/levels_render/render.cpp:3: fopen'
plant tools/levels_render/render.cpp 'int fd = ::open(route.c_str(), O_RDONLY);' 'tools/levels_render/render.cpp:3: ::open'
plant src/hosts/sdl/settings.cpp 'auto* rw = SDL_RWFromFile(name, "rb");' 'src/hosts/sdl/settings.cpp:2: SDL_RWFromFile'
echo "every planted reader named"
