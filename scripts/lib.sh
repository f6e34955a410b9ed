# Shared by scripts/run and scripts/test: installs what the build needs on a
# Debian 12 machine and builds into a folder of the caller's choosing.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# What building and running the program needs (scripts/run).
RUN_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  nlohmann-json3-dev libbrotli-dev brotli
  libwebkit2gtk-4.1-dev
  xvfb xdg-utils
  nodejs npm
)
# What only the tests need (scripts/test installs both lists).
TEST_PACKAGES=(
  googletest libgtest-dev
  webkit2gtk-driver xauth procps x11-utils xdotool
  icoutils imagemagick
  mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  wine wine64 python3-pefile
  # clang and its runtimes for libFuzzer (-fsanitize=fuzzer) in scripts/steps/fuzz
  clang libclang-rt-14-dev
)
DEBIAN_PACKAGES=("${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}")

# Folders whose npm packages the build uses; the tests also need the rest.
RUN_NPM_FOLDERS=("$ROOT/app/ui")
NPM_FOLDERS=("${RUN_NPM_FOLDERS[@]}" "$ROOT/app/shell/tests/window" "$ROOT/cmake/brotli-source")

say() { printf '== %s\n' "$*"; }

# install_debian_packages [package...]: the given packages, or every one.
install_debian_packages() {
  local missing=() package
  (($#)) || set -- "${DEBIAN_PACKAGES[@]}"
  for package in "$@"; do
    # An npm already on the machine (newer than Debian's) stays.
    if [[ $package == nodejs || $package == npm ]] && command -v "${package/nodejs/node}" >/dev/null; then
      continue
    fi
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  if ((${#missing[@]})); then
    say "installing Debian packages: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

install_npm_packages() {
  local folder
  for folder in "$@"; do
    if [[ ! -d $folder/node_modules || $folder/package-lock.json -nt $folder/node_modules/.package-lock.json ]]; then
      say "installing npm packages in ${folder#$ROOT/}"
      (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error)
    fi
  done
}

# build <folder> [cmake options...]
build() {
  local folder=$1
  shift
  say "building ${folder#$ROOT/}"
  cmake -S "$ROOT" -B "$folder" -G Ninja "$@" >/dev/null
  cmake --build "$folder"
}
