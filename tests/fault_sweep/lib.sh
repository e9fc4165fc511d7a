# Shared by sweep.sh and fault_test.sh (sourced, POSIX sh): preparing a
# folder with earlier output files, running orikan-cli in it with or
# without an injected fault, and judging what a run left behind.
#
# The caller sets FS_CLI (orikan-cli), FS_PRELOAD (fault_preload.so) and
# FS_TMP (a scratch folder of its own) before calling fs_setup.

# The options of every run: every listing, today's log, UTF-8 copies and
# the HTML archive, so that each kind of file the program writes is written.
FS_OPTS="--no-wait --flags 000111 -t today.txt --utf8-dir u8 --html-dir site"
FS_LOG=van.log
FS_BACKUP=van.old
FS_TODAY=today.txt
FS_TAB=$(printf '\t')
# A sanitized build would refuse a preloaded library ahead of its runtime.
FS_ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0

fs_die() {
  echo "fault sweep: $*" >&2
  exit 2
}

# A work file the program makes and should remove again: reported as a
# leftover when a run leaves it, never as damage.
fs_is_work_file() {
  case "${1##*/}" in
    *'.$$$' | '$orklog$.log') return 0 ;;
  esac
  return 1
}

# Absolute form of path $1 (runs happen in other folders).
fs_abs() {
  case "$1" in
    /*) echo "$1" ;;
    *) echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")" ;;
  esac
}

fs_size() { wc -c <"$1" | tr -d ' '; }

# Whether files $1 and $2 hold the same: byte for byte, but for the HTML
# archive's record of its pages, whose second field is the modification
# time of an output file (another in every folder a run writes).
fs_same() {
  case "$1" in
    */orikan-archive.dat)
      [ -f "$1" ] && [ -f "$2" ] &&
        [ "$(cut -f1,3- "$1")" = "$(cut -f1,3- "$2")" ] ;;
    *) cmp -s "$1" "$2" ;;
  esac
}

# Whether file $1 is byte for byte the beginning of file $2.
fs_is_prefix() {
  _n=$(fs_size "$1")
  [ "$_n" -le "$(fs_size "$2")" ] && cmp -s -n "$_n" "$1" "$2"
}

# Run orikan-cli in folder $1 with the extra environment in the remaining
# arguments (NAME=VALUE ...). Sets FS_RC; the console and standard error go
# to $1.out and $1.err beside the folder, not into it.
fs_run() {
  _dir=$1
  shift
  FS_RC=0
  # shellcheck disable=SC2086 # FS_OPTS is a list of words
  (cd "$_dir" && exec timeout 60 env LC_ALL=C.UTF-8 \
    XDG_CONFIG_HOME="$FS_TMP/config" ASAN_OPTIONS="$FS_ASAN_OPTIONS" \
    "$@" "$FS_CLI" $FS_OPTS) \
    <"/dev/null" >"$_dir.out" 2>"$_dir.err" || FS_RC=$?
}

# Copy folder $1 (time stamps kept: the separator line dates the session by
# the log's modification time) to a fresh folder $2.
fs_copy() {
  rm -rf "$2"
  mkdir -p "$2"
  cp -pR "$1/." "$2/"
}

# fs_setup LOG: FS_BASE holds LOG as van.log beside the files an earlier
# run of it wrote (and its backup and UTF-8 copies); FS_REF is FS_BASE
# after one clean run. Every work folder is called "run", so calls on the
# folder itself carry one name in every run.
fs_setup() {
  [ -x "$FS_CLI" ] || fs_die "no orikan-cli at $FS_CLI"
  [ -f "$FS_PRELOAD" ] || fs_die "no preload library at $FS_PRELOAD"
  [ -f "$1" ] || fs_die "no session log $1"
  mkdir -p "$FS_TMP/config"
  FS_BASE=$FS_TMP/base/run
  FS_REF=$FS_TMP/ref/run
  mkdir -p "$FS_BASE/u8" "$FS_BASE/site"
  cp -p "$1" "$FS_BASE/$FS_LOG"
  fs_run "$FS_BASE"
  [ "$FS_RC" -eq 0 ] || fs_die "the first run failed ($FS_RC): $(cat "$FS_BASE.err")"
  cp -p "$1" "$FS_BASE/$FS_LOG"
  rm -f "$FS_BASE.out" "$FS_BASE.err"
  fs_copy "$FS_BASE" "$FS_REF"
  fs_run "$FS_REF"
  [ "$FS_RC" -eq 0 ] || fs_die "the clean run failed ($FS_RC): $(cat "$FS_REF.err")"
  # The judging rests on this: a run only appends to the earlier files.
  fs_output_files "$FS_BASE" | while IFS= read -r _f; do
    [ -f "$FS_REF/$_f" ] && fs_is_prefix "$FS_BASE/$_f" "$FS_REF/$_f" ||
      fs_die "the clean run did not append to the earlier $_f"
  done || exit 2
}

# The appended-to output files in folder $1 (not the session log, its
# backup, today's log, the UTF-8 copies or work files), one per line.
fs_output_files() {
  (cd "$1" && find . -maxdepth 1 -type f) | sed 's|^\./||' | sort |
    while IFS= read -r _f; do
      case "$_f" in
        "$FS_LOG" | "$FS_BACKUP" | "$FS_TODAY") continue ;;
      esac
      fs_is_work_file "$_f" || echo "$_f"
    done
}

# Every entry below folder $1 that is not a directory, relative, sorted.
fs_entries() {
  (cd "$1" && find . ! -type d) | sed 's|^\./||' | sort
}

# fs_judge RUN RC: compare folder RUN, left by a run that exited with RC,
# with FS_BASE (before) and FS_REF (after a clean run). Prints one line per
# finding, "SILENT path: why" (exit 0 but not what the clean run gives),
# "DAMAGE path: why" (a failed run that harmed a file) or "LEFTOVER path".
fs_judge() {
  _run=$1
  _rc=$2
  # A run that failed after its backup rename (while it made the UTF-8
  # copies or the HTML archive) had completed: its Shift-JIS files must be
  # the clean run's, each copy and page whole (the earlier or the new one;
  # the next run remakes the rest).
  _after_rename=0
  if [ "$_rc" -ne 0 ] && [ ! -e "$_run/$FS_LOG" ] &&
    cmp -s "$_run/$FS_BACKUP" "$FS_BASE/$FS_LOG" 2>/dev/null; then
    _after_rename=1
  fi
  { fs_entries "$FS_BASE"; fs_entries "$FS_REF"; fs_entries "$_run"; } |
    sort -u | while IFS= read -r _p; do
      _b=$FS_BASE/$_p _r=$FS_REF/$_p _x=$_run/$_p
      _inb=0 _inr=0 _inx=0
      [ -f "$_b" ] && _inb=1
      [ -f "$_r" ] && _inr=1
      { [ -e "$_x" ] || [ -L "$_x" ]; } && _inx=1
      [ "$_inx" -eq 1 ] && [ ! -f "$_x" ] && {
        [ "$_rc" -eq 0 ] && _what=SILENT || _what=DAMAGE
        echo "$_what $_p: not a regular file"
        continue
      }
      if fs_is_work_file "$_p"; then
        [ "$_inx" -eq 1 ] && echo "LEFTOVER $_p"
        continue
      fi
      if [ "$_rc" -eq 0 ]; then
        fs_judge_completed "$_p"
      elif [ "$_after_rename" -eq 1 ]; then
        case "$_p" in
          u8/* | site/*) fs_judge_stopped "$_p" ;;
          *) fs_judge_completed "$_p" | sed 's/^SILENT /DAMAGE /' ;;
        esac
      else
        fs_judge_stopped "$_p"
      fi
    done
  _extra=$( (cd "$_run" && find . -mindepth 1 -type d) | sed 's|^\./||' |
    grep -vx -e u8 -e site || true)
  [ -z "$_extra" ] || for _d in $_extra; do
    [ "$_rc" -eq 0 ] && echo "SILENT $_d: unexpected folder" ||
      echo "DAMAGE $_d: unexpected folder"
  done
}

# A completed run: everything as the clean run left it.
fs_judge_completed() {
  case "$1" in
    "$FS_LOG")
      [ "$_inx" -eq 0 ] || echo "SILENT $1: not renamed to its backup"
      return ;;
    "$FS_BACKUP")
      [ "$_inx" -eq 1 ] && cmp -s "$_x" "$FS_BASE/$FS_LOG" ||
        echo "SILENT $1: not the session log"
      return ;;
  esac
  if [ "$_inr" -eq 1 ]; then
    if [ "$_inx" -eq 0 ]; then
      echo "SILENT $1: missing"
    elif ! fs_same "$_x" "$_r"; then
      echo "SILENT $1: differs from the clean run's ($(fs_size "$_x") bytes, clean $(fs_size "$_r"))"
    fi
  elif [ "$_inx" -eq 1 ]; then
    echo "SILENT $1: unexpected file"
  fi
}

# A stopped run: the log untouched under its name, each earlier file its
# earlier content and then part of what the clean run appends.
fs_judge_stopped() {
  case "$1" in
    "$FS_LOG")
      if [ "$_inx" -eq 0 ]; then
        echo "DAMAGE $1: the session log is gone (renamed or deleted)"
      elif ! cmp -s "$_x" "$_b"; then
        echo "DAMAGE $1: the session log changed"
      fi
      return ;;
    "$FS_BACKUP")
      if [ "$_inb" -eq 1 ]; then
        [ "$_inx" -eq 1 ] && cmp -s "$_x" "$_b" ||
          echo "DAMAGE $1: the earlier backup changed or is gone"
      elif [ "$_inx" -eq 1 ]; then
        echo "DAMAGE $1: a backup was made"
      fi
      return ;;
  esac
  case "$1" in
    u8/* | site/*)
      # A copy or a page is replaced whole: the earlier one or the new one.
      if [ "$_inx" -eq 1 ]; then
        { [ "$_inb" -eq 1 ] && fs_same "$_x" "$_b"; } ||
          { [ "$_inr" -eq 1 ] && fs_same "$_x" "$_r"; } ||
          echo "DAMAGE $1: neither the earlier copy nor the clean run's ($(fs_size "$_x") bytes)"
      elif [ "$_inb" -eq 1 ]; then
        echo "DAMAGE $1: the earlier copy is gone"
      fi
      return ;;
    "$FS_TODAY")
      # Made afresh by every run: the earlier one or a start of the new one.
      if [ "$_inx" -eq 1 ]; then
        { [ "$_inb" -eq 1 ] && cmp -s "$_x" "$_b"; } ||
          { [ "$_inr" -eq 1 ] && fs_is_prefix "$_x" "$_r"; } ||
          echo "DAMAGE $1: not a start of the clean run's ($(fs_size "$_x") bytes)"
      elif [ "$_inb" -eq 1 ]; then
        echo "DAMAGE $1: deleted"
      fi
      return ;;
  esac
  if [ "$_inx" -eq 0 ]; then
    [ "$_inb" -eq 0 ] || echo "DAMAGE $1: the earlier file is gone"
  elif [ "$_inr" -eq 1 ]; then
    if [ "$_inb" -eq 1 ] && [ "$(fs_size "$_x")" -lt "$(fs_size "$_b")" ]; then
      echo "DAMAGE $1: shorter than before ($(fs_size "$_x") bytes, earlier $(fs_size "$_b"))"
    elif ! fs_is_prefix "$_x" "$_r"; then
      echo "DAMAGE $1: not the earlier content and a start of what the clean run appends ($(fs_size "$_x") bytes)"
    fi
  elif [ "$_inb" -eq 1 ]; then
    cmp -s "$_x" "$_b" || echo "DAMAGE $1: changed, though the clean run leaves it"
  else
    echo "DAMAGE $1: unexpected file"
  fi
}
