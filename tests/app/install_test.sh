#!/usr/bin/env bash
# Installs the build into a temporary prefix, as `cmake --install` does for a
# package, and checks the installed tree: the programs, the menu entry, the
# icon and the shipped data are where desktops and the programs look, and the
# installed command line searches the data it copied into a fresh user's own
# data folder.
#
# Usage: install_test.sh <build folder>
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/spisotek bin/spisotek-cli share/applications/spisotek.desktop \
            share/icons/hicolor/48x48/apps/spisotek.png \
            share/icons/hicolor/256x256/apps/spisotek.png \
            share/spisotek/baza.dat share/spisotek/tlo.jpg; do
  [ -e "$prefix/$file" ] || { echo "missing after install: $file" >&2; exit 1; }
done
grep -qx 'Exec=spisotek' "$prefix/share/applications/spisotek.desktop"
grep -qx 'Icon=spisotek' "$prefix/share/applications/spisotek.desktop"
grep -qx 'Name=Książka telefoniczna TVK Zorvan' "$prefix/share/applications/spisotek.desktop"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/spisotek.desktop"
fi

# A fresh user: no data folder yet.
export HOME=$tmp/home XDG_DATA_HOME=
mkdir -p "$HOME"
out=$("$prefix/bin/spisotek-cli" subscriber --surname NOWAK --locality Kra --text)
grep -q 'NOWAK' <<<"$out" || { echo "no NOWAK in the installed search: $out" >&2; exit 1; }
data=$HOME/.local/share/spisotek
cmp "$data/baza.dat" "$prefix/share/spisotek/baza.dat"
[ -e "$data/firmy.dat" ] && [ -e "$data/banner.jpg" ]

# The user's folder is the one searched: an update that changed it shows.
printf 'clientid\timie\tnazwisko\tmiasto\tulica\tnumer_tel\r\n1\tJAN\tZAKTUALIZOWANY\tKraków\tLIPOWA 1\t111\r\n' \
  | iconv -f UTF-8 -t WINDOWS-1250 >"$data/baza.dat"
out=$("$prefix/bin/spisotek-cli" subscriber --surname ZAKTUALIZOWANY --locality Kra --text)
grep -q 'ZAKTUALIZOWANY' <<<"$out" || { echo "the user's data folder was not searched" >&2; exit 1; }
cmp -s "$data/baza.dat" "$prefix/share/spisotek/baza.dat" && exit 1
echo "installed tree searches"
