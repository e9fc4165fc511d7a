#!/bin/sh
# The man pages against the programs: every option that `PROGRAM --help`
# prints is named in PROGRAM.1 and in its bash completion, so is every option
# of the completion, each page has an EXIT STATUS section, and groff renders
# it without a warning.
# Usage: man_pages_test.sh SOURCE_DIR ORIKAN_CLI [ORIKAN]
set -eu
src="$1"
status=0
# The options a text names: --long words and -x letters.
options() { grep -oE -- '(^|[ ,[])--?[A-Za-z][A-Za-z0-9-]*' | sed 's/^[ ,[]//' | sort -u; }
# Whether stdin names option $1 whole (not as the start of a longer one).
names() { grep -qE -- "$1([^A-Za-z0-9-]|\$)"; }
# A page's source with groff's escaped hyphens as plain ones.
plain() { sed 's/\\-/-/g' "$1"; }

check() {
  program="$1"
  page="$src/docs/man/$(basename "$program").1"
  text=$(plain "$page")
  for opt in $("$program" --help | options); do
    echo "$text" | names "$opt" ||
      { echo "$page lacks $opt (from --help)"; status=1; }
  done
  echo "$text" | grep -q '^\.SH EXIT STATUS' ||
    { echo "$page has no EXIT STATUS"; status=1; }
  if command -v groff >/dev/null 2>&1; then
    warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || { echo "$page: $warnings"; status=1; }
  fi
}

check "$2"
[ "$#" -lt 3 ] || check "$3"

# The options a completion offers are in the man page, and it offers every
# option of --help. Qt's own options (-platform and the like) are not ours.
completion() {
  program="$1"
  name=$(basename "$program")
  file="$src/packaging/$name.bash-completion"
  text=$(plain "$src/docs/man/$name.1")
  for opt in $(grep -oE -- '--?[a-z][a-z0-9-]*' "$file" | sort -u); do
    case "$opt" in -o|-t|-h|-V|--*) ;; *) continue ;; esac
    echo "$text" | names "$opt" ||
      { echo "$name.1 lacks $opt (from the completion)"; status=1; }
  done
  for opt in $("$program" --help | options); do
    names "$opt" < "$file" ||
      { echo "the completion of $name lacks $opt (from --help)"; status=1; }
  done
}

completion "$2"
[ "$#" -lt 3 ] || completion "$3"
exit $status
