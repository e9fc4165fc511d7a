#!/bin/sh
# The sweep's judging (fs_judge in lib.sh) on made-up folders: a table of
# what a run might leave, and what must be reported for it.
#
# Before the run (base): the log, an earlier backup, main.log and id.lst,
# an earlier today's log and UTF-8 copy. After a clean run (ref): the log
# is the backup, main.log and id.lst have grown, NEW.LOG is new, today's
# log is made afresh, the copies are new.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/judge_test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
FS_BASE=$tmp/base
FS_REF=$tmp/ref
mkdir -p "$FS_BASE/u8" "$FS_REF/u8"
(
  cd "$FS_BASE"
  printf LOG >van.log
  printf OLDLOG >van.old
  printf m0 >main.log
  printf i0 >id.lst
  printf today-old >today.txt
  printf u8m0 >u8/main.log
  cd "$FS_REF"
  printf LOG >van.old
  printf m0m1 >main.log
  printf i0i1 >id.lst
  printf n1 >NEW.LOG
  printf today-new >today.txt
  printf u8m1 >u8/main.log
  printf u8n1 >u8/NEW.LOG
)

status=0
# Each row: the folder the run starts from | its exit status | what it
# does to the folder | the findings, "VERDICT path" sorted, ";" between
# ("-" for none).
while IFS='|' read -r from rc change want; do
  case "$from" in '#'* | '') continue ;; esac
  from=$(echo "$from" | tr -d ' ')
  rc=$(echo "$rc" | tr -d ' ')
  want=$(echo "$want" | sed 's/^ *//; s/ *$//')
  run=$tmp/run
  fs_copy "$tmp/$from" "$run"
  (cd "$run" && eval "$change")
  got=$(fs_judge "$run" "$rc" | cut -d: -f1 | sort | tr '\n' ';' | sed 's/;$//')
  [ -n "$got" ] || got=-
  if [ "$got" != "$want" ]; then
    echo "FAIL exit $rc after [$change] on $from"
    echo "  want: $want"
    echo "  got:  $got"
    status=1
  fi
done <<'ROWS'
# A completed run must leave exactly what the clean run leaves.
ref  | 0 | :                                   | -
ref  | 0 | cp ../base/main.log main.log        | SILENT main.log
ref  | 0 | printf m0m1m1 >main.log             | SILENT main.log
ref  | 0 | cp ../base/van.log van.log          | SILENT van.log
ref  | 0 | rm van.old                          | SILENT van.old
ref  | 0 | rm NEW.LOG                          | SILENT NEW.LOG
ref  | 0 | rm u8/NEW.LOG                       | SILENT u8/NEW.LOG
ref  | 0 | cp ../base/u8/main.log u8/          | SILENT u8/main.log
ref  | 0 | printf x >junk                      | SILENT junk
ref  | 0 | printf x >'olttmp.$$$'              | LEFTOVER olttmp.$$$
# A stopped run: nothing done, or part of each append, is fine.
base | 3 | :                                   | -
base | 3 | printf m0m >main.log; printf n >NEW.LOG; printf tod >today.txt | -
base | 1 | cp ../ref/main.log ../ref/id.lst ../ref/NEW.LOG ../ref/today.txt . | -
base | 3 | cp ../ref/u8/main.log ../ref/u8/NEW.LOG u8/ | -
# ... but never a lost, cut, replaced or overlong earlier file.
base | 3 | : >id.lst                           | DAMAGE id.lst
base | 3 | printf i >id.lst                    | DAMAGE id.lst
base | 3 | rm id.lst                           | DAMAGE id.lst
base | 3 | printf m0X >main.log                | DAMAGE main.log
base | 3 | printf m0m1m1 >main.log             | DAMAGE main.log
base | 1 | printf n1X >NEW.LOG                 | DAMAGE NEW.LOG
# The session log stays, unchanged; the earlier backup stays.
base | 3 | printf LOG2 >van.old; mv van.log van.new | DAMAGE van.log;DAMAGE van.new;DAMAGE van.old
# ... unless the run failed after its backup rename, while it made the
# UTF-8 copies: then it had completed, and only a copy may be missing or
# the earlier one.
ref  | 3 | :                                   | -
ref  | 3 | cp ../base/u8/main.log u8/; rm u8/NEW.LOG | -
ref  | 3 | printf u8 >u8/main.log              | DAMAGE u8/main.log
ref  | 3 | printf m0 >main.log                 | DAMAGE main.log
base | 3 | cp ../ref/NEW.LOG .; mv van.log van.old | DAMAGE id.lst;DAMAGE main.log;DAMAGE today.txt
base | 3 | printf LOGX >van.log                | DAMAGE van.log
base | 3 | rm van.old                          | DAMAGE van.old
# Today's log: the earlier one or a start of the new one.
base | 3 | rm today.txt                        | DAMAGE today.txt
base | 3 | printf today-x >today.txt           | DAMAGE today.txt
# A UTF-8 copy is the earlier one or the new one, never part of one.
base | 3 | printf u8 >u8/main.log              | DAMAGE u8/main.log
base | 3 | rm u8/main.log                      | DAMAGE u8/main.log
base | 3 | printf u8n >u8/NEW.LOG              | DAMAGE u8/NEW.LOG
# Nothing else: work files are leftovers, anything other is damage.
base | 3 | printf x >'olttmp.$$$'; printf y >'u8/$utf8$.$$$'; printf z >'$orklog$.log' | LEFTOVER $orklog$.log;LEFTOVER olttmp.$$$;LEFTOVER u8/$utf8$.$$$
base | 3 | printf x >junk                      | DAMAGE junk
base | 3 | mkdir sub                           | DAMAGE sub
base | 3 | ln -s main.log link                 | DAMAGE link
ROWS

[ "$status" -ne 0 ] || echo "fs_judge: all cases pass"
exit "$status"
