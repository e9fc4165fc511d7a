#!/bin/bash
# The bash completion of orikan-cli and orikan, in a folder holding
# "VAN 0101.LOG" and "sub dir": each must be completed as one name.
# First driven as bash drives it: bash-completion and the completion files
# are sourced, COMP_WORDS, COMP_CWORD, COMP_LINE and COMP_POINT are set from
# a command line typed up to the cursor, the function is called, and
# COMPREPLY must hold exactly the names expected. Then typed with Tab into
# an interactive bash in a tmux pane, where readline itself dequotes the
# word (VAN\ 0, "VAN 0) and quotes the name it inserts: the completed line
# must hold the name as one word.
# Usage: completion_test.sh SOURCE_DIR
set -u
src=$(cd "$1" && pwd) || exit 1
helpers=/usr/share/bash-completion/bash_completion
if [ ! -r "$helpers" ]; then
  echo "bash-completion is not installed ($helpers); tools/setup.sh installs it"
  exit 1
fi
# shellcheck source=/dev/null
. "$helpers"
. "$src/packaging/orikan-cli.bash-completion"
. "$src/packaging/orikan.bash-completion"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch 'VAN 0101.LOG' van.log -- -n.log
mkdir 'sub dir' 'sub dir/inner' other
touch 'sub dir/a b.log'

# words LINE: LINE split into COMP_WORDS as bash splits it: at blanks
# outside quotes, and at "=" and ":" (in COMP_WORDBREAKS), each its own
# word; quotes and backslashes stay in the words. A LINE ending in a blank
# ends in an empty word.
words() {
  local line=$1 word="" quote="" c i
  COMP_WORDS=()
  for ((i = 0; i < ${#line}; i++)); do
    c=${line:i:1}
    if [[ -n $quote ]]; then
      word+=$c
      [[ $c == "$quote" ]] && quote=""
    elif [[ $c == \\ ]]; then
      word+=$c${line:i+1:1}
      ((i++))
    elif [[ $c == [\"\'] ]]; then
      word+=$c
      quote=$c
    elif [[ $c == ' ' ]]; then
      [[ -n $word ]] && COMP_WORDS+=("$word")
      word=""
    elif [[ $c == [=:] ]]; then
      [[ -n $word ]] && COMP_WORDS+=("$word")
      COMP_WORDS+=("$c")
      word=""
    else
      word+=$c
    fi
  done
  COMP_WORDS+=("$word")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
}

failures=0
# check LINE EXPECTED...: completing LINE (cursor at its end) offers exactly
# the names EXPECTED, in any order.
check() {
  local line=$1 func
  shift
  case $line in
    orikan-cli*) func=_orikan_cli ;;
    *) func=_orikan ;;
  esac
  words "$line"
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  local cword=$COMP_CWORD
  "$func" "${COMP_WORDS[0]}" "${COMP_WORDS[cword]}" "${COMP_WORDS[cword - 1]}"
  local got want
  got=$(printf '%s\n' "${COMPREPLY[@]+"${COMPREPLY[@]}"}" | sort)
  want=$(printf '%s\n' "$@" | sort)
  if [[ $got != "$want" ]]; then
    echo "FAIL: '$line'"
    echo "  want: $(printf '[%s] ' "$@")"
    echo "  got:  $(printf '[%s] ' "${COMPREPLY[@]+"${COMPREPLY[@]}"}")"
    ((failures++))
  fi
}

# orikan-cli: session logs, the folders of -o and --utf8-dir, today's log.
check 'orikan-cli VAN' 'VAN 0101.LOG'
check "orikan-cli 'VAN 0" 'VAN 0101.LOG'
check 'orikan-cli sub' 'sub dir'
check 'orikan-cli --keep-log VAN' 'VAN 0101.LOG'
check 'orikan-cli -o su' 'sub dir'
check 'orikan-cli -o ' 'sub dir' other
check 'orikan-cli --output-path su' 'sub dir'
check 'orikan-cli --output-path=su' 'sub dir'
check 'orikan-cli --utf8-dir su' 'sub dir'
check 'orikan-cli --utf8-dir=' 'sub dir' other
check 'orikan-cli -t VAN' 'VAN 0101.LOG'
check 'orikan-cli --today-log=VAN' 'VAN 0101.LOG'
check 'orikan-cli -o other VAN' 'VAN 0101.LOG'
# Options, and the files after "--" that look like them.
check 'orikan-cli --list-' --list-article-ids --list-mail-ids --list-olt-ids
check 'orikan-cli --o' --output-path
check 'orikan-cli -V' -V
check 'orikan-cli --flags 1' 100000 100111
check 'orikan-cli -n'
check 'orikan-cli -- -n' -n.log
check 'orikan-cli -- VAN' 'VAN 0101.LOG'

# orikan: one session log, its own options, Qt's options with a value.
check 'orikan VAN' 'VAN 0101.LOG'
check "orikan 'VAN 0" 'VAN 0101.LOG'
check 'orikan su' 'sub dir'
check "orikan 'sub dir/a" 'sub dir/a b.log'
check 'orikan --v' --version
check 'orikan -' -h --help -V --version
check 'orikan -platform '
check 'orikan -platform offscreen VAN' 'VAN 0101.LOG'
check 'orikan -stylesheet VAN' 'VAN 0101.LOG'
check 'orikan -- -n' -n.log
check 'orikan van.log VAN'
check 'orikan van.log --h' --help
check 'orikan -- van.log --h'
check 'orikan -- van.log VAN'

# Registered for the two programs' names.
for program in orikan-cli orikan; do
  complete -p "$program" >/dev/null 2>&1 ||
    { echo "FAIL: no completion for $program"; ((failures++)); }
done

# Typed into an interactive bash, then Tab; `shown` is typed before the
# completed line and prints the words the shell makes of it, each in <>.
if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux is not installed; tools/setup.sh installs it"
  exit 1
fi
cat >rc <<EOF
. '$helpers'
. '$src/packaging/orikan-cli.bash-completion'
. '$src/packaging/orikan.bash-completion'
shown() { printf '<%s>' "\$@" >>'$work/shown'; echo >>'$work/shown'; }
PS1='\$ '
EOF
tmux="tmux -L orikan-completion-$$ -f /dev/null"
trap '$tmux kill-server 2>/dev/null; rm -rf "$work"' EXIT
$tmux new-session -d -x 200 -y 50 \
  "cd '$work' && HISTFILE=/dev/null INPUTRC=/dev/null bash --noprofile --rcfile '$work/rc' -i"
# wait_for FILE: until FILE exists, for up to 30 s.
wait_for() {
  local i
  for ((i = 0; i < 300; i++)); do
    [[ -e $1 ]] && return 0
    sleep 0.1
  done
  return 1
}
# Started once both completions are there.
$tmux send-keys -l 'complete -p orikan-cli orikan && touch started'
$tmux send-keys Enter
wait_for started || { echo "FAIL: the interactive bash did not start"; exit 1; }
typed=(
  'orikan-cli VAN'
  'orikan-cli VAN\ 0'
  'orikan-cli "VAN 0'
  "orikan-cli 'VAN 0"
  'orikan-cli -o su'
  "orikan-cli -o 'su"
  'orikan-cli -o sub\ dir/i'
  'orikan-cli --output-path=su'
  'orikan-cli -t VAN'
  'orikan VAN\ 0'
  'orikan "sub dir/a'
)
want=(
  '<orikan-cli><VAN 0101.LOG>'
  '<orikan-cli><VAN 0101.LOG>'
  '<orikan-cli><VAN 0101.LOG>'
  '<orikan-cli><VAN 0101.LOG>'
  '<orikan-cli><-o><sub dir/>'
  '<orikan-cli><-o><sub dir/>'
  '<orikan-cli><-o><sub dir/inner/>'
  '<orikan-cli><--output-path=sub dir/>'
  '<orikan-cli><-t><VAN 0101.LOG>'
  '<orikan><VAN 0101.LOG>'
  '<orikan><sub dir/a b.log>'
)
for line in "${typed[@]}"; do
  $tmux send-keys -l "$line"
  $tmux send-keys Tab C-a
  $tmux send-keys -l 'shown '
  $tmux send-keys Enter
done
$tmux send-keys -l 'touch finished' && $tmux send-keys Enter
wait_for finished ||
  { echo "FAIL: the interactive bash did not finish"; ((failures++)); }
mapfile -t got <shown
for i in "${!typed[@]}"; do
  if [[ ${got[i]-} != "${want[i]}" ]]; then
    echo "FAIL: '${typed[i]}' then Tab"
    echo "  want: ${want[i]}"
    echo "  got:  ${got[i]-}"
    ((failures++))
  fi
done

[[ $failures -eq 0 ]] && echo "completion checks passed"
exit $((failures > 0))
