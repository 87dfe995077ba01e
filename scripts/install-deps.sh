#!/usr/bin/env bash
# Installs, with apt-get and only when missing, every Debian package that the build, the tests and the
# benchmarks need. Safe to run again: a machine that has everything is left untouched and no network is used.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  # Qt 6 and the image formats (TIFF and others come from the plugins package)
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-image-formats-plugins qt6-l10n-tools
  libgl-dev libxkbcommon-dev
  # codecs and compression
  libgif-dev libpng-dev zlib1g-dev
  # X11 global hotkey
  libx11-dev libxcb1-dev
  # sound
  libasound2-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev libpugixml-dev
  # instruction counts of the benchmarks (callgrind)
  valgrind
  # the Debian package: making it (CPack computes dependencies with dpkg-shlibdeps, which needs file) and
  # checking it (desktop entry, AppStream metadata, manual pages, lintian)
  dpkg-dev file desktop-file-utils appstream man-db lintian
  # headless display and window checks; a window manager and a notification area for the program tests,
  # a private session bus for the desktop portal's stand-in, the clipboard read as other programs read it,
  # screenshots
  xvfb xauth xdotool xclip x11-utils openbox trayer dbus-daemon imagemagick
  # the X session management libraries for the tests' own session manager (the toolkit joins such a session)
  libsm-dev libice-dev
  # reading printed PDF files back in the tests (pdftotext, pdffonts, pdfinfo, pdftoppm)
  poppler-utils
  # fonts the themes and the tests rely on
  fonts-dejavu-core fonts-liberation fonts-wqy-microhei fonts-noto-color-emoji fontconfig
  # readers of exported documents the tests check them with: a strict HTML5 parser and a CommonMark/GFM
  # renderer
  python3-html5lib cmark-gfm
  # the toolkit's own texts (dialog buttons, key names) in the interface languages
  qt6-translations-l10n
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
