#!/usr/bin/env bash
# Installs what is missing, builds, makes the Debian package (build/
# importation_VERSION_ARCH.deb) and installs it with apt, with `sudo` when
# not run as root. The program then starts from the menu or as `importation`.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
rm -f "$build"/importation_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
package=("$build"/importation_*.deb)
SUDO=""
[[ $(id -u) -ne 0 ]] && SUDO="sudo"
$SUDO apt-get install -y "${package[0]}"
