#!/bin/sh
# Check the two Debian packages that tools/package.sh made in dist/:
# - their files; orikan-cli has no Qt (no Qt package in its Depends, no Qt
#   library its program needs), orikan needs orikan-cli of its version;
#   no package is named twice in a Depends
# - both install together (apt's simulation, on this machine and as on one
#   with nothing installed; no file is in both), and orikan-cli alone
#   installs no Qt package even where nothing is installed
# - lintian: no error and no warning (its info tags are shown)
# - both programs hardened: bind-now, RELRO, fortified calls (__*_chk), the
#   stack protector
# - the unpacked programs: --version (without a display), a conversion of
#   the sample log, no path of this tree inside; the man pages render, the
#   desktop entry and the AppStream file validate, and the packaged
#   completions pass tests/completion_test.sh
# With --install both are then installed with apt-get (as root, or with
# sudo), the installed programs, man pages and completions tried, and both
# purged again, which must leave none of their files.
# Installs the Debian packages it uses, as the other scripts do.
#
#   tools/check_package.sh [--install]
set -eu
cd "$(dirname "$0")/.."
top="$PWD"
install=false
case "${1:-}" in
  --install) install=true ;;
  "") ;;
  *) echo "usage: $0 [--install]" >&2; exit 2 ;;
esac
fail() { echo "check_package: $*" >&2; exit 1; }

set -- dist/*.deb
[ "$#" -eq 2 ] || fail "want the two .deb files in dist/, not: $*"
set -- dist/orikan-cli_*.deb
[ "$#" -eq 1 ] && [ -f "$1" ] || fail "no orikan-cli package in dist/"
cli_deb="$1"
set -- dist/orikan_*.deb
[ "$#" -eq 1 ] && [ -f "$1" ] || fail "no orikan package in dist/"
gui_deb="$1"

# What the checks use, then what the unpacked programs need to run: the
# packages' Depends but orikan-cli (first of alternatives, no versions).
tools/install_packages.sh binutils man-db groff-base desktop-file-utils \
  appstream lintian bash-completion tmux
depends_names() {
  dpkg-deb -f "$1" Depends | tr ',' '\n' |
    sed 's/|.*//; s/(.*)//; s/[[:space:]]//g' | grep -v '^$'
}
tools/install_packages.sh $( (depends_names "$cli_deb"; depends_names "$gui_deb") |
  grep -vx orikan-cli | sort -u)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# ---- files and dependencies ----
version=$(dpkg-deb -f "$cli_deb" Version)
[ "$(dpkg-deb -f "$gui_deb" Version)" = "$version" ] ||
  fail "the two packages' versions differ"
files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' | sort; }
files "$cli_deb" >"$tmp/cli.files"
files "$gui_deb" >"$tmp/gui.files"
# orikan-cli: exactly these.
printf '%s\n' usr/bin/orikan-cli usr/share/man/man1/orikan-cli.1.gz \
  usr/share/bash-completion/completions/orikan-cli \
  usr/share/doc/orikan-cli/copyright usr/share/doc/orikan-cli/changelog.gz |
  sort >"$tmp/cli.want"
cmp -s "$tmp/cli.files" "$tmp/cli.want" ||
  fail "orikan-cli holds other files than it should:
$(diff "$tmp/cli.want" "$tmp/cli.files")"
for f in usr/bin/orikan usr/share/man/man1/orikan.1.gz \
  usr/share/bash-completion/completions/orikan \
  usr/share/orikan/orikan.hlp usr/share/applications/orikan.desktop \
  usr/share/icons/hicolor/16x16/apps/orikan.png \
  usr/share/icons/hicolor/32x32/apps/orikan.png \
  usr/share/icons/hicolor/48x48/apps/orikan.png \
  usr/share/icons/hicolor/256x256/apps/orikan.png \
  usr/share/metainfo/net.orikan.orikan.metainfo.xml \
  usr/share/doc/orikan/copyright usr/share/doc/orikan/changelog.gz; do
  grep -qx "$f" "$tmp/gui.files" || fail "$f is not in the orikan package"
done
both=$(comm -12 "$tmp/cli.files" "$tmp/gui.files")
[ -z "$both" ] || fail "files in both packages: $both"

cli_depends=$(dpkg-deb -f "$cli_deb" Depends)
gui_depends=$(dpkg-deb -f "$gui_deb" Depends)
if echo "$cli_depends" | grep -qi qt; then
  fail "orikan-cli depends on Qt: $cli_depends"
fi
echo "$gui_depends" | tr ',' '\n' | grep -qx " *orikan-cli (= $version)" ||
  fail "orikan does not depend on orikan-cli (= $version): $gui_depends"
for d in libqt6widgets6 fonts-ipafont-gothic; do
  depends_names "$gui_deb" | grep -qx "$d" ||
    fail "orikan's Depends lacks $d: $gui_depends"
done
dpkg-deb -f "$gui_deb" Recommends | grep -qw qt6-translations-l10n ||
  fail "orikan does not recommend qt6-translations-l10n"
for deb in "$cli_deb" "$gui_deb"; do
  twice=$(depends_names "$deb" | sort | uniq -d)
  [ -z "$twice" ] || fail "$deb names $twice twice in Depends"
done

# ---- installing: both together, and orikan-cli alone without Qt ----
# apt's simulation, on this machine, and as on one with nothing installed
# (an empty package status), which lists every package that would come.
apt-get install --simulate "./$cli_deb" "./$gui_deb" >"$tmp/both.sim" ||
  fail "the two packages do not install together:
$(cat "$tmp/both.sim")"
: >"$tmp/empty-status"
from_nothing="-o Dir::State::status=$tmp/empty-status"
apt-get install --simulate $from_nothing "./$cli_deb" "./$gui_deb" \
  >"$tmp/both.sim" ||
  fail "the two packages do not install together on a bare machine:
$(cat "$tmp/both.sim")"
apt-get install --simulate $from_nothing "./$cli_deb" >"$tmp/cli.sim" ||
  fail "orikan-cli does not install alone: $(cat "$tmp/cli.sim")"
if grep '^Inst' "$tmp/cli.sim" | grep -i qt; then
  fail "installing orikan-cli alone would install Qt"
fi
echo "orikan-cli alone, on a machine with nothing installed, brings:" \
  "$(grep '^Inst' "$tmp/cli.sim" | awk '{ print $2 }' | tr '\n' ' ')"
echo "both bring $(grep -c '^Inst' "$tmp/both.sim") packages there"

# ---- lintian: no error or warning; the info tags shown ----
lintian --fail-on error,warning --display-info "$cli_deb" "$gui_deb" ||
  fail "lintian found errors or warnings"

# ---- the unpacked programs ----
root="$tmp/root"
mkdir "$root"
dpkg-deb -x "$cli_deb" "$root"
dpkg-deb -x "$gui_deb" "$root"
cli="$root/usr/bin/orikan-cli"
gui="$root/usr/bin/orikan"
for b in "$cli" "$gui"; do
  dynamic=$(readelf -dW "$b")
  echo "$dynamic" | grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' ||
    fail "$b is not linked with bind-now"
  readelf -lW "$b" | grep -q GNU_RELRO || fail "$b has no RELRO segment"
  symbols=$(readelf --dyn-syms -W "$b")
  fortified=$(echo "$symbols" | grep -oE ' __[a-z0-9_]+_chk@' |
    grep -v stack_chk | tr -d ' @' | sort -u | tr '\n' ' ')
  [ -n "$fortified" ] || fail "$b calls no fortified function"
  echo "$symbols" | grep -q ' __stack_chk_fail@' ||
    fail "$b has no stack protector"
  echo "$(basename "$b"): bind-now, RELRO, fortified: $fortified"
done
if readelf -dW "$cli" | grep NEEDED | grep -i qt; then
  fail "orikan-cli needs a Qt library"
fi

version_text=$("$cli" --version)
echo "$version_text" | grep -q "orikan-cli $version" ||
  fail "no version: $version_text"
echo "$version_text" | grep -q "MIT" || fail "no licence: $version_text"
# No display at all: --version must not need one.
(unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM; "$gui" --version) |
  grep -q "MIT" || fail "orikan --version"
for b in "$cli" "$gui"; do
  if strings "$b" | grep -F "$top"; then fail "$b holds $top"; fi
  # The copyright file --version names is in the program's package.
  named=$("$b" --version | sed -n 's/.*installed as \(.*\))\.$/\1/p')
  [ -n "$named" ] && [ -f "$root$named" ] ||
    fail "$(basename "$b") --version names '$named', which is not packaged"
done

work="$tmp/work"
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

# The completions as packaged, through the completion test.
mkdir -p "$tmp/src/packaging"
for p in orikan-cli orikan; do
  cp "$root/usr/share/bash-completion/completions/$p" \
    "$tmp/src/packaging/$p.bash-completion"
done
bash tests/completion_test.sh "$tmp/src" || fail "the packaged completions"

# ---- installed for real, then purged ----
if $install; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y \
    "./$cli_deb" "./$gui_deb"
  for p in orikan-cli orikan; do
    dpkg-query -W -f='${Status} ${Version}\n' "$p" |
      grep -qx "install ok installed $version" || fail "$p is not installed"
  done
  /usr/bin/orikan-cli --version | grep -q "orikan-cli $version" ||
    fail "installed orikan-cli --version"
  (unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM; /usr/bin/orikan --version) |
    grep -q MIT || fail "installed orikan --version"
  for page in orikan-cli orikan; do
    man "$page" 2>&1 | grep -q "EXIT STATUS" || fail "man $page"
    # bash-completion finds the completion by the program's name (its
    # loader's status is 124, "try again", when it loaded one; without a
    # file it sets a fallback).
    func=_$(echo "$page" | tr - _)
    bash -c ". /usr/share/bash-completion/bash_completion
      _completion_loader $page; complete -p $page" | grep -q -- "-F $func " ||
      fail "bash-completion does not load the completion of $page"
  done
  dpkg-query -L orikan-cli orikan | sort -u >"$tmp/installed"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y orikan orikan-cli
  left=""
  while read -r f; do
    case "$f" in
      /usr/share/orikan | /usr/share/doc/orikan | /usr/share/doc/orikan-cli)
        [ ! -e "$f" ] || left="$left $f" ;;
      *) [ -d "$f" ] || [ ! -e "$f" ] || left="$left $f" ;;
    esac
  done <"$tmp/installed"
  [ -z "$left" ] || fail "left after purge:$left"
  echo "installed, tried and purged: orikan-cli, orikan"
fi
echo "package checks passed: $cli_deb $gui_deb"
