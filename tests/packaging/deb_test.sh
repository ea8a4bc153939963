#!/usr/bin/env bash
# Builds the Debian package of a build folder, as `cpack -G DEB` makes it for
# a release, and checks it as Debian's own tools do: the copyright file,
# changelog, manual pages and AppStream metadata are where Debian and software
# centres look, lintian finds no error, appstreamcli accepts the metadata and
# the packaged programs answer --help without a display.
#
# Usage: deb_test.sh <build folder>
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

(cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log") ||
  { cat "$tmp/cpack.log" >&2; exit 1; }
debs=("$tmp"/out/spisotek_*.deb)
[ -f "${debs[0]}" ] || { echo "cpack made no package" >&2; exit 1; }
deb=${debs[0]}

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for file in usr/bin/spisotek usr/bin/spisotek-cli usr/bin/spisotek-publish \
            usr/share/doc/spisotek/copyright usr/share/doc/spisotek/changelog.gz \
            usr/share/man/man1/spisotek.1.gz usr/share/man/man1/spisotek-cli.1.gz \
            usr/share/man/man1/spisotek-publish.1.gz \
            usr/share/metainfo/pl.spisotek.spisotek.metainfo.xml \
            usr/share/applications/spisotek.desktop usr/share/spisotek/baza.dat; do
  grep -qx "\./$file" <<<"$contents" || { echo "not in the package: $file" >&2; exit 1; }
done

root=$tmp/root
dpkg-deb -x "$deb" "$root"
for program in spisotek spisotek-cli spisotek-publish; do
  out=$("$root/usr/bin/$program" --help)
  [[ $out == usage:\ $program* ]] || { echo "$program --help: $out" >&2; exit 1; }
done
# Every manual page renders without a warning.
for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
             man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$page: $warnings" >&2; exit 1; }
done

if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$root/usr/share/metainfo/pl.spisotek.spisotek.metainfo.xml"
  appstreamcli validate-tree --no-net "$root"
else
  echo "appstreamcli not installed (Debian package appstream): metadata not validated"
fi
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb"
else
  echo "lintian not installed (Debian package lintian): package not checked"
fi
echo "package $(basename "$deb") checked"
