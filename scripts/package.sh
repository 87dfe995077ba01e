#!/usr/bin/env bash
# Installs what is missing, builds the program (Release) and makes the Debian package
# build/release/quillnote_<version>_<arch>.deb. With --install it also installs that package system-wide
# (apt-get, as root or through sudo), so that `quillnote` is in the desktop's application menu.
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  "" | --install) ;;
  *) echo "usage: bash scripts/package.sh [--install]" >&2; exit 2 ;;
esac
bash scripts/install-deps.sh
# A packaged program is updated by the package manager: the update check is left out of its build.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQN_TESTS=OFF -DQN_UPDATE_CHECK=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target package
deb=$(ls -t build/release/quillnote_*.deb | head -n 1)
echo "package: $deb"
if [ "${1:-}" = --install ]; then
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  $SUDO apt-get install -y "./$deb"
fi
