#!/usr/bin/env bash
# Installs the build into a temporary prefix, as a user's `cmake --install`
# would, and checks what lands there: exactly the program, its menu entry and
# its icons, and a program that answers --version and --help without a
# display. Usage: InstallTest.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
prefix=$(mktemp -d)
# Lists in files of their own: a process substitution needs /dev/fd, which a
# sandbox may refuse.
lists=$(mktemp -d)
trap 'rm -rf "$prefix" "$lists"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

# Nothing else: neither the test database builder nor any test tool.
sizes=(16 24 32 48 64 128 256)
expected=(bin/importation share/applications/importation.desktop)
for size in "${sizes[@]}"; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/importation.png")
done
printf '%s\n' "${expected[@]}" | sort >"$lists/expected"
(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort) >"$lists/installed"
diff -u "$lists/expected" "$lists/installed" ||
  fail "the installed files are not the expected ones"

[[ -x "$prefix/bin/importation" ]] || fail "bin/importation is not executable"
for size in "${sizes[@]}"; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/importation.png"
  [[ "$(file -b "$icon")" == "PNG image data, $size x $size,"* ]] ||
    fail "$icon is not a ${size}x${size} PNG: $(file -b "$icon")"
done

entry="$prefix/share/applications/importation.desktop"
desktop-file-validate "$entry" || fail "invalid desktop entry"
for line in "Exec=importation" "Icon=importation" "Type=Application"; do
  grep -qx "$line" "$entry" || fail "the desktop entry lacks $line"
done

# No display at all: the answers must come before any window system is needed.
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/importation" "$@"; }
for option in --version -v; do
  out=$(run "$option") || fail "importation $option failed"
  [[ "$out" == "Importation dossier de généalogie Lignora $version" ]] ||
    fail "importation $option printed: $out"
done
for option in --help -h; do
  out=$(run "$option") || fail "importation $option failed"
  for text in "--version" "Afficher cette aide." "Importe un dossier généalogique"; do
    [[ "$out" == *"$text"* ]] || fail "importation $option lacks \"$text\": $out"
  done
done
echo "installed and answered as expected"
