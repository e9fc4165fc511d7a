#!/bin/sh
# Check the Debian package that tools/package.sh made: its files and
# dependencies, and the unpacked programs: --version, no window needed for
# it, a conversion of the sample log, no path of the build machine inside;
# the man pages render, the desktop entry and the AppStream file validate.
set -eu
cd "$(dirname "$0")/.."
top="$PWD"
set -- dist/*.deb
[ "$#" -eq 1 ] && [ -f "$1" ] || { echo "want exactly one .deb in dist/" >&2; exit 1; }
deb="$1"
fail() { echo "check_package: $*" >&2; exit 1; }

listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in usr/bin/orikan-cli usr/bin/orikan \
  usr/share/man/man1/orikan-cli.1.gz usr/share/man/man1/orikan.1.gz \
  usr/share/orikan/orikan.hlp usr/share/applications/orikan.desktop \
  usr/share/icons/hicolor/48x48/apps/orikan.png \
  usr/share/metainfo/net.orikan.orikan.metainfo.xml \
  usr/share/doc/orikan/copyright usr/share/doc/orikan/changelog.gz \
  usr/share/bash-completion/completions/orikan-cli; do
  echo "$listing" | grep -qx "\./$f" || fail "$f is not in the package"
done
depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6widgets6 fonts-ipafont-gothic; do
  echo "$depends" | grep -q "$d" || fail "Depends lacks $d: $depends"
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
cli="$root/usr/bin/orikan-cli"
version=$("$cli" --version)
echo "$version" | grep -q "orikan-cli 1" || fail "no version: $version"
echo "$version" | grep -q "MIT" || fail "no licence: $version"
# No display at all: --version must not need one.
(unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM;
 "$root/usr/bin/orikan" --version) | grep -q "MIT" || fail "orikan --version"
for b in "$cli" "$root/usr/bin/orikan"; do
  if strings "$b" | grep -F "$top"; then fail "$b holds $top"; fi
done

work="$root/work"
mkdir "$work"
cp examples/van.log "$work/van.log"
(cd "$work" && "$cli" --no-wait van.log >/dev/null)
[ -s "$work/main.log" ] && [ -f "$work/van.old" ] || fail "sample not converted"

for page in orikan-cli orikan; do
  out=$(man -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 | cat)
  echo "$out" | grep -q "EXIT STATUS" || fail "$page.1 does not render"
done
desktop-file-validate "$root/usr/share/applications/orikan.desktop"
grep -q '^Exec=orikan %f$' "$root/usr/share/applications/orikan.desktop" ||
  fail "desktop entry without %f"
appstreamcli validate --no-net \
  "$root/usr/share/metainfo/net.orikan.orikan.metainfo.xml"
echo "package checks passed: $deb"
