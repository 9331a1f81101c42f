#!/usr/bin/env bash
# Checks that a bash completion of kelvo is in step with the program's
# --help, by completing with it as bash would:
#
#   completion_check.sh PROGRAM COMPLETION
#
# - `kelvo ` offers the commands of PROGRAM --help (and help), no more;
# - `kelvo -` offers the global options of PROGRAM --help, no more;
# - `kelvo COMMAND -` offers every option of the command's synopsis;
# - `kelvo COMMAND ` offers the words of a synopsis that starts with a|b|c.
# Fails naming what is missing or too much. Needs bash-completion's library.
set -uo pipefail
program=$(realpath "$1")
completion=$(realpath "$2")
library=/usr/share/bash-completion/bash_completion
[ -r "$library" ] || { echo "no $library" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Port completion asks the program for the ports: none here.
export XDG_CONFIG_HOME=$work/config

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
sorted() { tr ' ' '\n' | sed '/^$/d' | LC_ALL=C sort -u | tr '\n' ' ' | sed 's/ $//'; }

# What completing the words (the last one being completed) offers, sorted.
offer() {
  (cd "$work" && PATH=$(dirname "$program"):$PATH LC_ALL=C bash --norc --noprofile -c '
    . "$1"
    . "$2" || exit 1
    compopt() { :; }   # only valid inside a real completion
    shift 2
    COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}; COMPREPLY=()
    _kelvo
    printf "%s\n" "${COMPREPLY[@]}"' _ "$library" "$completion" "$@") | sorted
}

help=$("$program" --help)
commands=$(awk '/^commands:/ { l = 1; next } l && NF == 0 { exit } l { print $1 }' <<<"$help" | tr '\n' ' ')
globals=$(sed '/^commands:/,$d' <<<"$help" | grep -E '^  -' | sed -E 's/^  (-[^ ,]+(, -[^ ,]+)?).*/\1/' | tr ',' ' ')

load_errors=$(bash --norc --noprofile -c '. "$1"; . "$2"' _ "$library" "$completion" 2>&1) ||
  load_errors+=" (exit status $?)"
[ -z "$load_errors" ] || fail "the completion loads with: $load_errors"

expected=$(sorted <<<"$commands help")
got=$(offer kelvo "")
[ "$got" = "$expected" ] || fail "completing 'kelvo ' offers '$got', --help lists '$expected'"

expected=$(sorted <<<"$globals --help")
got=$(offer kelvo -)
[ "$got" = "$expected" ] || fail "completing 'kelvo -' offers '$got', the global options are '$expected'"

for command in $commands; do
  synopsis=$("$program" "$command" --help | head -n 1)
  got=" $(offer kelvo "$command" -) "
  for option in $(grep -oE -- '(^|[][ |])--?[a-zA-Z][a-zA-Z0-9-]*' <<<"$synopsis" | sed 's/^[][ |]//'); do
    [[ $got == *" $option "* ]] || fail "completing 'kelvo $command -' does not offer $option (${synopsis#usage: })"
  done
  words=$(grep -oE "[[:space:]]$command[[:space:]]+[a-z][a-z0-9-]*(\|[a-z][a-z0-9-]*)+" <<<"$synopsis" |
    awk '{ print $2 }' | tr '|' ' ')
  if [ -n "$words" ]; then
    expected=$(sorted <<<"$words")
    got=$(offer kelvo "$command" "")
    [ "$got" = "$expected" ] || fail "completing 'kelvo $command ' offers '$got', its synopsis has '$expected'"
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "$completion is out of step with $program: $failures problem(s)" >&2
  exit 1
fi
echo "$(wc -w <<<"$commands") commands and their options, the same in $program --help and the completion"
