#!/bin/sh
# Fault-injection sweep of the real orikan-cli: every open, write, fsync,
# close, rename and unlink a clean run makes on a file of its output
# folder is made to fail, one per run, and what each run leaves is judged.
#
#   sweep.sh [-j JOBS] [-l SESSION_LOG] [-r REPORT] [-k] ORIKAN_CLI FAULT_PRELOAD_SO
#
# The folder holds the session log beside the files an earlier run of it
# wrote (so the run appends to main.log, mail.log, olt.log, oltb.log, the
# forum files and id.lst), and the run makes today's log and UTF-8 copies.
# A counting run finds how many calls of each kind touch each file; then
# call N of that kind on that file fails with EIO (writes: also ENOSPC),
# in a fresh copy of the folder each time. A run that exits 0 must leave
# what the clean run leaves; one that exits otherwise must leave the
# session log under its name and unchanged, every earlier file its earlier
# content followed by a start of what the clean run appends, each UTF-8
# copy the earlier or the new one, and nothing else but work files (these
# are listed as leftovers, not failures).
#
#   -j JOBS   runs at once (default: the number of CPUs)
#   -l LOG    the session log (default: examples/van.log)
#   -r FILE   also write every run's result, one per line, to FILE
#   -k        keep the scratch folder (its path is printed)
#   QUICK=1   only EIO, and only the first and last call of each kind on
#             each file
#
# Exit status: 0 no silent failure and no damage, 1 some, 2 the sweep
# itself could not run.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

jobs=$(nproc 2>/dev/null || echo 2)
log=$here/../../examples/van.log
report=""
keep=0
while getopts j:l:r:k opt; do
  case "$opt" in
    j) jobs=$OPTARG ;;
    l) log=$OPTARG ;;
    r) report=$OPTARG ;;
    k) keep=1 ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 2 ] || {
  echo "usage: sweep.sh [-j JOBS] [-l LOG] [-r REPORT] [-k] ORIKAN_CLI FAULT_PRELOAD_SO" >&2
  exit 2
}
FS_CLI=$(fs_abs "$1")
FS_PRELOAD=$(fs_abs "$2")
FS_TMP=$(mktemp -d "${TMPDIR:-/tmp}/fault_sweep.XXXXXX")
FS_TMP=$(cd "$FS_TMP" && pwd -P)
if [ "$keep" -eq 1 ]; then
  trap 'echo "scratch folder kept: $FS_TMP"' EXIT
else
  trap 'rm -rf "$FS_TMP"' EXIT
fi
trap 'exit 130' INT TERM HUP

start=$(date +%s)
fs_setup "$log"

# ---- the counting run: which calls touch which file of the folder ----
count_dir=$FS_TMP/count/run
fs_copy "$FS_BASE" "$count_dir"
fs_run "$count_dir" LD_PRELOAD="$FS_PRELOAD" FAULT_COUNT_FILE="$FS_TMP/calls.txt"
[ "$FS_RC" -eq 0 ] || fs_die "the counting run failed ($FS_RC): $(cat "$count_dir.err")"
# With nothing injected the library must change nothing.
findings=$(fs_judge "$count_dir" 0 | grep -v '^LEFTOVER' || true)
[ -z "$findings" ] || fs_die "the counting run differs from the clean run: $findings"

# Calls on files in the folder (a relative path, or a descriptor whose path
# lies in it): kind, name, how many.
awk -F '\t' -v dir="$count_dir" '
  substr($3, 1, 1) != "/" || $3 == dir || index($3, dir "/") == 1 {
    n[$1 "\t" $2]++
  }
  END { for (k in n) print k "\t" n[k] }' "$FS_TMP/calls.txt" |
  sort -t "$FS_TAB" -k1,1 -k2,2 >"$FS_TMP/counts.txt"
[ -s "$FS_TMP/counts.txt" ] || fs_die "the counting run recorded no call"

# One line per fault: kind, name, N, errno.
awk -F '\t' -v quick="${QUICK:-0}" '{
  for (i = 1; i <= $3; i++) {
    if (quick == 1 && i != 1 && i != $3) continue
    print $1 "\t" $2 "\t" i "\tEIO"
    if ($1 == "write" && quick != 1) print $1 "\t" $2 "\t" i "\tENOSPC"
  }
}' "$FS_TMP/counts.txt" >"$FS_TMP/faults.txt"
total=$(wc -l <"$FS_TMP/faults.txt" | tr -d ' ')

# ---- the faults, JOBS at a time ----
# Each worker takes every JOBS-th fault and writes, per fault, one line
# "kind name N errno rc fired" to results.W and its findings (prefixed
# with the same fields) to findings.W.
worker() {
  _w=$1
  _dir=$FS_TMP/jobs/$_w/run
  awk -v w="$_w" -v j="$jobs" '(NR - 1) % j == w' "$FS_TMP/faults.txt" |
    while IFS="$FS_TAB" read -r kind name n err; do
      fs_copy "$FS_BASE" "$_dir"
      rm -f "$_dir.fired"
      fs_run "$_dir" LD_PRELOAD="$FS_PRELOAD" FAULT_CALL="$kind" \
        FAULT_NAME="$name" FAULT_NTH="$n" FAULT_ERRNO="$err" \
        FAULT_FIRED_FILE="$_dir.fired"
      fired=0
      [ -s "$_dir.fired" ] && fired=1
      key="$kind$FS_TAB$name$FS_TAB$n$FS_TAB$err$FS_TAB$FS_RC"
      echo "$key$FS_TAB$fired" >>"$FS_TMP/results.$_w"
      # Why it stopped, for the fixers: the last line of standard error.
      why=$(tail -n 1 "$_dir.err" | tr '\t' ' ')
      fs_judge "$_dir" "$FS_RC" | while IFS= read -r f; do
        echo "$key$FS_TAB$f$FS_TAB$why"
      done >>"$FS_TMP/findings.$_w"
    done
}

w=0
pids=""
while [ "$w" -lt "$jobs" ]; do
  : >"$FS_TMP/results.$w"
  : >"$FS_TMP/findings.$w"
  worker "$w" &
  pids="$pids $!"
  w=$((w + 1))
done
for p in $pids; do wait "$p" || fs_die "a worker stopped"; done

cat "$FS_TMP"/results.* | sort -t "$FS_TAB" -k1,1 -k2,2 -k3,3n -k4,4 >"$FS_TMP/results.txt"
cat "$FS_TMP"/findings.* | sort -t "$FS_TAB" -k1,1 -k2,2 -k3,3n -k4,4 >"$FS_TMP/findings.txt"
done_count=$(wc -l <"$FS_TMP/results.txt" | tr -d ' ')
[ "$done_count" -eq "$total" ] || fs_die "only $done_count of $total faults ran"
elapsed=$(($(date +%s) - start))

# ---- summary ----
echo "fault sweep of $FS_CLI"
echo "  session log $(basename "$log"), options: $FS_OPTS, earlier files present"
echo "  $total faults in $elapsed s ($jobs at a time)$([ "${QUICK:-0}" = 1 ] && echo ', QUICK subset')"
echo "calls counted per file (kind name calls):"
awk -F '\t' '{ printf "  %-7s %-14s %s\n", $1, $2, $3 }' "$FS_TMP/counts.txt"
echo "exit status per kind of call:"
awk -F '\t' '
  { k[$1]; r[$5]; n[$1, $5]++; t[$5]++ }
  END {
    m = 0
    for (s in r) codes[++m] = s + 0
    for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++)
      if (codes[j] < codes[i]) { x = codes[i]; codes[i] = codes[j]; codes[j] = x }
    line = sprintf("  %-7s", "")
    for (i = 1; i <= m; i++) line = line sprintf(" %6s", "exit " codes[i])
    print line
    split("open write fsync close rename unlink", order, " ")
    for (o = 1; o <= 6; o++) {
      kind = order[o]
      if (!(kind in k)) continue
      line = sprintf("  %-7s", kind)
      for (i = 1; i <= m; i++) line = line sprintf(" %6d", n[kind, codes[i]])
      print line
    }
    line = sprintf("  %-7s", "all")
    for (i = 1; i <= m; i++) line = line sprintf(" %6d", t[codes[i]])
    print line
  }' "$FS_TMP/results.txt"
unreached=$(awk -F '\t' '$6 == 0' "$FS_TMP/results.txt" | wc -l | tr -d ' ')
echo "faults not reached (the run made fewer such calls): $unreached"
awk -F '\t' '$5 >= 124 { printf "  crashed or hung: %s %s #%s %s: exit %s\n", $1, $2, $3, $4, $5 }' \
  "$FS_TMP/results.txt"

# The findings of verdict $1, grouped by what was found; under each, the
# faults that caused it, runs of consecutive N on one call and file joined
# ("write main.log #1-3 EIO: exit 3"), with the first one's last line of
# standard error.
list() {
  awk -F '\t' -v v="$1" 'index($6, v " ") == 1' "$FS_TMP/findings.txt" |
    sort -t "$FS_TAB" -k6,6 -k1,1 -k2,2 -k4,4 -k5,5n -k3,3n |
    awk -F '\t' -v v="$1" '
      function flush_range() {
        if (rk == "") return
        out[g] = out[g] sprintf("      %s %s #%s%s %s: exit %s%s\n", rkind, rname,
          rfirst, (rlast != rfirst ? "-" rlast : ""), rerr, rrc,
          (rwhy != "" ? "  (" rwhy ")" : ""))
        rk = ""
      }
      {
        f = substr($6, length(v) + 2)
        if (f != g) { flush_range(); g = f; order[++groups] = f }
        runs[f]++
        k = $1 "\t" $2 "\t" $4 "\t" $5
        if (k == rk && $3 == rlast + 1) { rlast = $3; next }
        flush_range()
        rk = k; rkind = $1; rname = $2; rerr = $4; rrc = $5
        rfirst = $3; rlast = $3; rwhy = $7
      }
      END {
        flush_range()
        for (i = 1; i <= groups; i++) {
          printf "  %s  [%d runs]\n%s", order[i], runs[order[i]], out[order[i]]
        }
      }'
}
count_runs() {
  awk -F '\t' -v v="$1" 'index($6, v " ") == 1 { print $1, $2, $3, $4 }' \
    "$FS_TMP/findings.txt" | sort -u | wc -l | tr -d ' '
}
silent=$(count_runs SILENT)
damage=$(count_runs DAMAGE)
leftover=$(count_runs LEFTOVER)
echo "silent failures (exit 0, files not as after a clean run): $silent"
list SILENT
echo "damage (a failed run harmed the log or an earlier file): $damage"
list DAMAGE
echo "leftover work files (not failures): $leftover runs"
awk -F '\t' 'index($6, "LEFTOVER ") == 1 {
  f = substr($6, 10); n[f]++
  s[f] = s[f] (n[f] <= 12 ? " " $1 ":" $2 "#" $3 ($4 == "EIO" ? "" : "/" $4) : "")
}
END { for (f in n) printf "  %s after %d runs:%s%s\n", f, n[f], s[f], (n[f] > 12 ? " ..." : "") }' \
  "$FS_TMP/findings.txt" | sort

# Not failures by the rules above, but worth a look: a completed run that
# went on after a failed fsync may have renamed the log before its files
# were safely on the disk.
echo "exit 0 although an fsync failed (files identical; for information):"
awk -F '\t' '$1 == "fsync" && $5 == 0 && $6 == 1 {
  printf "  fsync %s #%s %s\n", $2, $3, $4; n++ }
  END { if (n == 0) print "  none" }' "$FS_TMP/results.txt"

if [ -n "$report" ]; then
  {
    echo "# kind	name	N	errno	exit	fired	findings (verdict path: why) | stderr"
    awk -F '\t' '
      NR == FNR { f[$1 "\t" $2 "\t" $3 "\t" $4] = f[$1 "\t" $2 "\t" $3 "\t" $4] " | " $6; w[$1 "\t" $2 "\t" $3 "\t" $4] = $7; next }
      { k = $1 "\t" $2 "\t" $3 "\t" $4; print $0 "\t" (k in f ? substr(f[k], 4) " || " w[k] : "ok") }
    ' "$FS_TMP/findings.txt" "$FS_TMP/results.txt"
  } >"$report"
fi

[ "$silent" -eq 0 ] && [ "$damage" -eq 0 ]
