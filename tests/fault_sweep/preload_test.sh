#!/bin/sh
# fault_preload.so against fault_probe: the N-th matching call of the
# chosen kind fails, with the chosen errno, and no other call does; a
# failed call changes nothing (a failed close still releases its
# descriptor); the count is shared by all threads; counting mode records
# every call and injects nothing.
#
#   preload_test.sh FAULT_PROBE FAULT_PRELOAD_SO
set -eu
probe=$1
preload=$2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/preload_test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
status=0

# run DIR ENV... -- OPS...: the probe's output in DIR, lines joined by ";".
run() {
  _dir=$1
  shift
  _env=""
  while [ "$1" != "--" ]; do
    _env="$_env $1"
    shift
  done
  shift
  # shellcheck disable=SC2086 # the assignments are words
  # (A sanitized build would refuse a preloaded library ahead of its
  # runtime.)
  (cd "$_dir" && env $_env LD_PRELOAD="$preload" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
    "$probe" "$@") |
    tr '\n' ';' | sed 's/;$//'
}

# Each row: environment | operations | expected output. Rows run in a
# fresh folder called d.
while IFS='|' read -r env ops want; do
  case "$env" in '#'* | '') continue ;; esac
  rm -rf "$tmp/d"
  mkdir "$tmp/d"
  # shellcheck disable=SC2086 # the row's words
  got=$(run "$tmp/d" $env -- $ops)
  want=$(echo "$want" | sed 's/^ *//; s/ *$//')
  if [ "$got" != "$want" ]; then
    echo "FAIL [$env] $ops"
    echo "  want: $want"
    echo "  got:  $got"
    status=1
  fi
done <<'ROWS'
# Only calls on the chosen name count, and only the N-th of them fails.
FAULT_CALL=open FAULT_NAME=a FAULT_NTH=2 | open a open b open a open a | open a ok;open b ok;open a EIO;open a ok
FAULT_CALL=open FAULT_NAME=a FAULT_NTH=1 | open xa open ./a open a | open xa ok;open ./a EIO;open a ok
# Every variant of a kind counts towards N.
FAULT_CALL=open FAULT_NAME=a FAULT_NTH=4 | open a open64 a openat a creat a | open a ok;open64 a ok;openat a ok;creat a EIO
FAULT_CALL=write FAULT_NAME=a FAULT_NTH=3 | open a open b write b write a pwrite a writev a | open a ok;open b ok;write b ok;write a ok;pwrite a ok;writev a EIO
FAULT_CALL=fsync FAULT_NAME=a FAULT_NTH=2 | open a fsync a fdatasync a fsync a | open a ok;fsync a ok;fdatasync a EIO;fsync a ok
# The errno asked for; a failed write writes nothing.
FAULT_CALL=write FAULT_NAME=a FAULT_NTH=1 FAULT_ERRNO=ENOSPC | open a write a write a size a | open a ok;write a ENOSPC;write a ok;size a 1
# Other kinds of call on the same file are left alone.
FAULT_CALL=close FAULT_NAME=a FAULT_NTH=1 | open a write a fsync a close a write a | open a ok;write a ok;fsync a ok;close a EIO;write a EBADF
# A rename matches either name and is not made when it fails.
FAULT_CALL=rename FAULT_NAME=b FAULT_NTH=1 | open a rename a b exists a exists b | open a ok;rename a b EIO;exists a yes;exists b no
FAULT_CALL=rename FAULT_NAME=a FAULT_NTH=2 | open a rename a b renameat b a exists b | open a ok;rename a b ok;renameat b a EIO;exists b yes
FAULT_CALL=rename FAULT_NAME=a FAULT_NTH=1 | open a renameat2 a b exists a | open a ok;renameat2 a b EIO;exists a yes
FAULT_CALL=unlink FAULT_NAME=a FAULT_NTH=2 | open a unlink a open a unlinkat a exists a | open a ok;unlink a ok;open a ok;unlinkat a EIO;exists a yes
# A descriptor keeps its name after the name is gone.
FAULT_CALL=write FAULT_NAME=a FAULT_NTH=1 | open a unlink a write a | open a ok;unlink a ok;write a EIO
# "." is the folder itself, for the open as for its descriptor.
FAULT_CALL=open FAULT_NAME=d FAULT_NTH=1 | opendir . | opendir . EIO
FAULT_CALL=fsync FAULT_NAME=d FAULT_NTH=1 | opendir . fsync . | opendir . ok;fsync . EIO
# A folder's name is its name with or without a trailing "/" or "/.".
FAULT_CALL=open FAULT_NAME=s FAULT_NTH=3 | mkdir s opendir s opendir s/ opendir s/. opendir ./s/ | mkdir s ok;opendir s ok;opendir s/ ok;opendir s/. EIO;opendir ./s/ ok
FAULT_CALL=fsync FAULT_NAME=s FAULT_NTH=1 | mkdir s opendir s/ fsync s/ | mkdir s ok;opendir s/ ok;fsync s/ EIO
# One count over all threads: 1 + 8 x 50 opens, exactly one fails.
FAULT_CALL=open FAULT_NAME=a FAULT_NTH=150 | open a threads 8 50 a | open a ok;threads a failed 1
FAULT_CALL=open FAULT_NAME=a FAULT_NTH=402 | open a threads 8 50 a | open a ok;threads a failed 0
# Nothing asked for, nothing fails.
FAULT_NAME=a | open a write a fsync a close a unlink a | open a ok;write a ok;fsync a ok;close a ok;unlink a ok
ROWS

# Counting mode: one record per call and file (a rename: one per name),
# and no fault even when one is configured.
rm -rf "$tmp/d"
mkdir "$tmp/d"
got=$(run "$tmp/d" FAULT_COUNT_FILE="$tmp/count" FAULT_CALL=open \
  FAULT_NAME=a FAULT_NTH=1 -- \
  open a write a pwrite a fsync a close a rename a b unlink b opendir .)
want="open a ok;write a ok;pwrite a ok;fsync a ok;close a ok;rename a b ok;unlink b ok;opendir . ok"
[ "$got" = "$want" ] || { echo "FAIL counting run: $got"; status=1; }
counts=$(cut -f1,2 "$tmp/count" | sort | uniq -c | awk '{ print $2 "/" $3 "=" $1 }' | tr '\n' ' ')
want="close/a=1 fsync/a=1 open/a=1 open/d=1 rename/a=1 rename/b=1 unlink/b=1 write/a=2 "
[ "$counts" = "$want" ] || { echo "FAIL counts: $counts"; echo "  want:   $want"; status=1; }

[ "$status" -ne 0 ] || echo "fault_preload: all cases pass"
exit "$status"
