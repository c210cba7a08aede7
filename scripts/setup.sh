# Shared by ./scripts/play and ./scripts/test: installs the Debian packages the build needs.
# Sourced, not run.

# What the game, qmz and the data files need to build (./scripts/play).
QM_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libpng-dev zlib1g-dev nlohmann-json3-dev libcli11-dev
  console-setup-linux
)
# What the tests add: the test libraries, the sanitizer and fuzz compiler, the window tests'
# display (with the fonts a message box needs), and the checkers of the desktop entry, the
# metainfo and the man pages.
QM_TEST_PACKAGES=(
  git python3 libgtest-dev libgmock-dev libbenchmark-dev
  clang clang-format clang-tidy libclang-rt-14-dev xvfb xdotool imagemagick x11-utils xfonts-base strace libxtst-dev
  desktop-file-utils appstream man-db groff-base
)
# What the Debian package's build and check need (./scripts/package).
QM_PACKAGE_PACKAGES=(debhelper dpkg-dev lintian cpio)
# The browser build and its test in Chromium (./scripts/web, ./scripts/test).
QM_WEB_PACKAGES=(emscripten chromium brotli)

qm_install() {
  local wanted=("$@") missing=()
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing Debian packages: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "${missing[@]}"
}

# node and npm for the browser test: Debian's, unless a node with its own npm is there.
qm_install_node() {
  if command -v node >/dev/null && command -v npm >/dev/null; then return 0; fi
  qm_install nodejs npm
}

# New build trees use Ninja: it compiles the next target's sources while the last one links,
# so both cores stay busy. A tree made before keeps its generator.
export CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}

# QM_JOBS overrides the number of parallel jobs (a shared machine).
qm_jobs() { echo "${QM_JOBS:-$(nproc 2>/dev/null || echo 2)}"; }
