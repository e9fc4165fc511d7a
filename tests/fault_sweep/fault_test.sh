#!/bin/sh
# The ctest of the real orikan-cli under injected faults: a table of single
# faults in a folder that already holds the files of an earlier run, then
# the whole sweep (sweep.sh).
#
#   fault_test.sh ORIKAN_CLI FAULT_PRELOAD_SO [SESSION_LOG]
#
# Each row fails call N of one kind on one file. The run must end with the
# row's exit status, leave the session log under its name and unchanged,
# and leave every earlier output file whole: its earlier content is the
# start of what the run left, and that is the start of what a clean rerun
# in the same folder leaves (nothing truncated, replaced or lost).
# FAULT_SWEEP=0 skips the sweep.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

[ $# -ge 2 ] || {
  echo "usage: fault_test.sh ORIKAN_CLI FAULT_PRELOAD_SO [SESSION_LOG]" >&2
  exit 2
}
FS_CLI=$(fs_abs "$1")
FS_PRELOAD=$(fs_abs "$2")
log=$(fs_abs "${3:-$here/../../examples/van.log}")
FS_TMP=$(mktemp -d "${TMPDIR:-/tmp}/fault_test.XXXXXX")
FS_TMP=$(cd "$FS_TMP" && pwd -P)
trap 'rm -rf "$FS_TMP"' EXIT
trap 'exit 130' INT TERM HUP
fs_setup "$log"

failed=0
fail() {
  echo "FAIL $row: $*"
  failed=1
  row_ok=0
}

# kind name N errno expected-exit-status. The first open of an existing
# file is where "cannot open" must not be read as "not there"; olttmp.$$$
# is made by its first open (a failed create is the file-access stop,
# exit 1), then asked about by the small-file tidy (#2) and at the talk
# edition's turn (#3). An fsync, a full disk and the backup rename are the
# steps a completed run rests on.
while read -r kind name n err want; do
  case "$kind" in '#'* | '') continue ;; esac
  row="$kind $name #$n $err"
  row_ok=1
  dir=$FS_TMP/row/run
  fs_copy "$FS_BASE" "$dir"
  rm -f "$dir.fired"
  fs_run "$dir" LD_PRELOAD="$FS_PRELOAD" FAULT_CALL="$kind" \
    FAULT_NAME="$name" FAULT_NTH="$n" FAULT_ERRNO="$err" \
    FAULT_FIRED_FILE="$dir.fired"
  [ -s "$dir.fired" ] || fail "the fault was never injected"
  [ "$FS_RC" -eq "$want" ] ||
    fail "exit $FS_RC, want $want ($(tail -n 1 "$dir.err"))"
  if [ ! -f "$dir/$FS_LOG" ]; then
    fail "the session log is gone"
  elif ! cmp -s "$dir/$FS_LOG" "$FS_BASE/$FS_LOG"; then
    fail "the session log changed"
  fi
  after=$FS_TMP/row/after
  fs_copy "$dir" "$after"
  # The rerun redoes the whole log; with the log gone there is nothing to
  # redo, and the check below then compares with the faulty run itself.
  if [ -f "$dir/$FS_LOG" ]; then
    fs_run "$dir"
    [ "$FS_RC" -eq 0 ] || fail "the clean rerun exits $FS_RC ($(tail -n 1 "$dir.err"))"
  fi
  fs_output_files "$FS_BASE" >"$FS_TMP/row/earlier"
  while IFS= read -r f; do
    if [ ! -f "$after/$f" ]; then
      fail "$f: gone after the faulty run"
    elif ! fs_is_prefix "$FS_BASE/$f" "$after/$f"; then
      fail "$f: earlier content truncated or replaced ($(fs_size "$after/$f") bytes, earlier $(fs_size "$FS_BASE/$f"))"
    elif [ ! -f "$dir/$f" ] || ! fs_is_prefix "$after/$f" "$dir/$f"; then
      fail "$f: what the faulty run left is not the start of the rerun's file"
    fi
  done <"$FS_TMP/row/earlier"
  [ "$row_ok" -eq 0 ] || echo "ok   $row: exit $want, log and earlier files kept"
done <<'EOF'
open   id.lst      1 EIO    3
open   main.log    1 EIO    3
open   TUSHIN.LOG  1 EIO    3
open   olttmp.$$$  1 EIO    1
open   olttmp.$$$  2 EIO    3
open   olttmp.$$$  3 EIO    3
fsync  main.log    1 EIO    3
write  main.log    1 ENOSPC 3
write  id.lst      1 EIO    3
rename van.log     1 EIO    3
EOF

if [ "${FAULT_SWEEP:-1}" != 0 ]; then
  echo
  sh "$here/sweep.sh" -l "$log" "$FS_CLI" "$FS_PRELOAD" || failed=1
fi
exit "$failed"
