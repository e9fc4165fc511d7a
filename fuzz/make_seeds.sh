#!/bin/sh
# Rebuild the seed inputs of fuzz/corpus/ from the golden cases in
# tests/data/ (their flags from case.txt), the sample session log and a few
# small generated logs (bench/gen_log). Regression inputs (regress-*) are
# kept as they are.
#
#   fuzz/make_seeds.sh [GEN_LOG]     GEN_LOG: a built bench/gen_log
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
gen=${1:-}
if [ -z "$gen" ]; then
  gen=$(mktemp /tmp/gen_log.XXXXXX)
  ${CXX:-c++} -std=c++20 -O2 -o "$gen" "$src/bench/gen_log.cc"
fi
run=$here/corpus/run
lines=$here/corpus/lines
mkdir -p "$run" "$lines"
rm -f "$run"/seed-* "$lines"/seed-*

# seed NAME CONTROL_BYTE LOG_FILE: one input for each corpus.
seed() {
  printf "\\$(printf %03o "$2")" >"$run/seed-$1"
  cat "$3" >>"$run/seed-$1"
  cp "$3" "$lines/seed-$1"
}

tmp=$(mktemp -d /tmp/orikan-seeds.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
for input in "$src"/tests/data/*/*/input.txt; do
  case_dir=$(dirname "$input")
  name=$(echo "${case_dir#"$src"/tests/data/}" | tr / _)
  flags=000000 today=0 last_end=yes
  if [ -f "$case_dir/case.txt" ]; then
    flags=$(sed -n 's/^flags: *\([01]*\).*/\1/p' "$case_dir/case.txt")
    flags=${flags:-000000}
    grep -q '^today_log:' "$case_dir/case.txt" && today=1
    grep -q '^last_line_end: *no' "$case_dir/case.txt" && last_end=no
  fi
  control=$((today * 64))
  i=0
  for d in $(echo "$flags" | sed 's/./& /g'); do
    control=$((control + d * (1 << i)))
    i=$((i + 1))
  done
  # UTF-8 lines to CP932, \xNN and \\ to bytes, CR LF line ends.
  iconv -f UTF-8 -t CP932 "$input" |
    perl -pe 's/\\(x([0-9A-Fa-f]{2})|\\)/defined $2 ? chr(hex $2) : "\\"/ge; s/\n/\r\n/' \
      >"$tmp/log"
  if [ "$last_end" = no ]; then
    perl -0777 -pi -e 's/\r\n\z//' "$tmp/log"
  fi
  seed "$name" "$control" "$tmp/log"
done

seed example 56 "$src/examples/van.log"   # 56: the three ID listings
"$gen" --size 4K --seed 1 "$tmp/g"; seed gen-4k 120 "$tmp/g"
"$gen" --size 12K --seed 2 --debris 20 "$tmp/g"; seed gen-debris 1 "$tmp/g"
"$gen" --size 12K --seed 3 --long-every 30 "$tmp/g"; seed gen-long 250 "$tmp/g"
"$gen" --size 16K --seed 4 --forums 60 "$tmp/g"; seed gen-forums 4 "$tmp/g"
# 60 short forum visits: the title table fills up at 48.
{
  echo "PC-VAN  ＮＥＣ パソコン通信サービス"
  i=1
  while [ $i -le 60 ]; do
    printf '番号またはコマンド=J F%d\nフォーラム%d  (F%d)\n\n　１．掲示板\n　Ｅ．終了\n\n' $i $i $i
    printf '番号またはコマンド=1\n\nフォーラム%dの記事です。\n' $i
    i=$((i + 1))
  done
  echo "ご利用ありがとうございました"
} | iconv -f UTF-8 -t CP932 | sed 's/$/\r/' >"$tmp/g"
seed forums-60 0 "$tmp/g"
ls "$run" | wc -l
