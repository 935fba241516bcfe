#!/usr/bin/env bash
# The manual page, the bash completion and --help of quillmox-cli agree: the same commands, the same
# options of each command, the same choices. Every option they document is one the program takes,
# and one they do not document is refused. The completion is run in a real bash with the
# bash-completion package, against a Dve.ini of record names that need quoting.
# Usage: docs_test.sh PATH_TO_QUILLMOX_CLI PATH_TO_MANUAL_PAGE PATH_TO_COMPLETION
set -uo pipefail
# Under pipefail a pipe into "grep -q" may fail though grep matched: grep leaves at the first match
# and the writer dies of SIGPIPE. Such greps here read all their input (>/dev/null in place of -q).
cli=$(realpath "$1")
man=$(realpath "$2")
completion=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home LC_ALL=C.UTF-8
mkdir -p "$HOME" "$work/empty"
# Where a value is a path the completion offers files: here there are none.
cd "$work/empty" || exit 1
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
sorted() { tr ' ' '\n' | sed '/^$/d' | sort | tr '\n' ' '; }

# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion || { echo "bash-completion is not installed"; exit 1; }
# shellcheck disable=SC1090
source "$completion"

# complete_line LINE: what the completion offers at the end of LINE, sorted, one per line. The line
# is split into words as bash splits it for completion: at blanks not escaped by a backslash, and
# around '='.
complete_line() {
  local line=$1 word="" i c
  COMP_WORDS=()
  for ((i = 0; i < ${#line}; i++)); do
    c=${line:i:1}
    if [[ $c == '\' ]]; then
      word+=${line:i:2}; ((i++))
    elif [[ $c == ' ' ]]; then
      [[ -n $word ]] && COMP_WORDS+=("$word"); word=
    elif [[ $c == '=' ]]; then
      [[ -n $word ]] && COMP_WORDS+=("$word"); COMP_WORDS+=("="); word=
    else
      word+=$c
    fi
  done
  COMP_WORDS+=("$word")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  _quillmox_cli "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort
}

# The commands.
help_commands=$("$cli" --help | sed -n '/^Commands:$/,/^$/p' | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p' | sorted)
man_commands=$(sed -n 's/^\.SS \(.*\)$/\1/p' "$man" | sed 's/\\-/-/g' | sorted)
completion_commands=$(complete_line "$cli " | grep -v '^--' | sorted)
[ -n "$help_commands" ] || fail "no commands in --help"
[ "$help_commands" = "$man_commands" ] || fail "commands: --help [$help_commands] manual page [$man_commands]"
[ "$help_commands" = "$completion_commands" ] ||
  fail "commands: --help [$help_commands] completion [$completion_commands]"

# The program's options, before the command's name: the same in all three, short names as well, and
# each one taken (a surplus word after it is then an unknown command, or is never read).
help_program=$("$cli" --help | sed -n '/^Options:$/,/^$/p' | sed -n 's/^  \(-[A-Za-z], \)\{0,1\}\(--[a-z][a-z-]*\).*/\1\2/p' |
  tr -d ' ' | sorted)
man_program=$(sed -n '/^\.SH OPTIONS$/,/^\.SH /p' "$man" | sed -n '/^\.TP$/{n;p}' | sed 's/\\fR.*\\fB/,/; s/\\f[BRI]//g; s/ .*//; s/\\-/-/g' |
  sorted)
completion_program=$(complete_line "$cli " | grep '^--' | sorted)
[ -n "$help_program" ] && [ "$help_program" = "$man_program" ] ||
  fail "program options: --help [$help_program] manual page [$man_program]"
[ "$(tr ' ' '\n' <<<"$help_program" | sed 's/^.*,//' | sorted)" = "$completion_program" ] ||
  fail "program options: --help [$help_program] completion [$completion_program]"
for option in $(tr ',' ' ' <<<"$help_program"); do
  value=()
  if "$cli" --help | grep "^  \(-[A-Za-z], \)\{0,1\}$option [A-Z]" >/dev/null; then value=(x); fi
  "$cli" "$option" "${value[@]}" zz-surplus >/dev/null 2>"$work/err" </dev/null
  grep -q 'unknown option' "$work/err" && fail "the program does not take its documented $option"
done
"$cli" --no-such-option list >/dev/null 2>"$work/err"
grep -q 'unknown option --no-such-option' "$work/err" || fail "the program takes an undocumented option"

# The options of each command.
for command in $help_commands; do
  help_options=$("$cli" "$command" --help | sed -n 's/^  \(--[a-z][a-z0-9-]*\).*/\1/p' | sorted)
  man_options=$(sed -n "/^\.SS $command\$/,/^\.S[SH] /p" "$man" | sed -n '/^\.TP$/{n;s/^\\fB\(\\-\\-[a-z0-9\\-]*\)\\fR.*/\1/p}' |
    sed 's/\\-/-/g' | sorted)
  completion_options=$(complete_line "$cli $command --" | grep -vx -- --help | sorted)
  [ "$help_options" = "$man_options" ] || fail "$command options: --help [$help_options] manual page [$man_options]"
  [ "$help_options" = "$completion_options" ] ||
    fail "$command options: --help [$help_options] completion [$completion_options]"

  for option in $help_options; do
    # The choices the completion offers are the ones --help and the manual page name. After a
    # switch it offers the operand's, which are checked with the operands.
    option_help=$("$cli" "$command" --help | sed -n "/^  $option /,/^  --/p")
    choices=
    if grep -q "^  $option [A-Z]" <<<"$option_help"; then choices=$(complete_line "$cli $command $option " | sorted); fi
    for choice in $choices; do
      grep -qw -- "$choice" <<<"$option_help" || fail "$command $option: choice $choice not in --help"
      sed -n "/^\.SS $command\$/,/^\.S[SH] /p" "$man" | grep -w -- "$(sed 's/-/\\\\-/g' <<<"$choice")" >/dev/null ||
        fail "$command $option: choice $choice not in the manual page"
    done
    # The program takes the option: two surplus operands make it stop with a usage error of its
    # own, which does not name the option. A command that takes any number of operands (its usage
    # line says NAME...) has no surplus ones: an unknown option after this one does the same.
    value=()
    if grep -q "^  $option [A-Z]" <<<"$option_help"; then value=("${choices%% *}"); [ -n "${value[0]}" ] || value=(x); fi
    surplus=(zz-surplus-1 zz-surplus-2)
    usage=$("$cli" "$command" --help)
    if grep -q ' [A-Z][A-Z]*\.\.\.' <<<"${usage%%$'\n'*}"; then surplus=(--zz-surplus); fi
    "$cli" "$command" "$option" "${value[@]}" "${surplus[@]}" >"$work/out" 2>"$work/err" </dev/null
    rc=$?
    first=$(head -n 1 "$work/err")
    if [ "$rc" != 2 ] || grep -qF -- "$option" <<<"$first"; then
      fail "$command does not take its documented $option (status $rc: $first)"
    fi
  done
  if [ -n "$help_options" ]; then
    "$cli" "$command" --no-such-option >/dev/null 2>"$work/err" </dev/null
    rc=$?
    [ "$rc" = 2 ] && grep -q 'unknown option --no-such-option' "$work/err" ||
      fail "$command takes an undocumented option (status $rc)"
  fi
done

# The codecs of convert.
help_codecs=$("$cli" convert --help | sed -n '/^CODEC:$/,/^$/p' | sed -n 's/^  \([a-z0-9-]*\) .*/\1/p' | sorted)
man_codecs=$(sed -n '/^\.SS convert$/,/^\.S[SH] /p' "$man" | sed -n '/is one of:$/,/^\.PP$/p' | sed -n '/^\.TP$/{n;s/^\.B //p}' | sed 's/\\-/-/g' | sorted)
completion_codecs=$(complete_line "$cli convert " | sorted)
[ -n "$help_codecs" ] && [ "$help_codecs" = "$man_codecs" ] && [ "$help_codecs" = "$completion_codecs" ] ||
  fail "codecs: --help [$help_codecs] manual page [$man_codecs] completion [$completion_codecs]"
for codec in $help_codecs; do
  "$cli" convert "$codec" </dev/null >/dev/null 2>"$work/err"
  grep -q 'unknown codec' "$work/err" && fail "documented codec $codec is refused"
done

# What the completion offers where (LINE, then the expected words separated by '|', sorted).
mkdir -p "$work/dir/sub" "$work/files/docs"
: >"$work/files/a.bin"
: >"$work/files/b.txt"
printf '[first]\r\nURL=x\r\n[my record]\r\nURL=x\r\n[\xd6\xd0\xce\xc4]\r\nURL=x\r\n[a$b]\r\nURL=x\r\n' >"$work/dir/Dve.ini"
d=$work/dir
expect() {
  local line=$1 want=$2 got
  got=$(complete_line "$line" | tr '\n' '|' | sed 's/|$//')
  [ "$got" = "$want" ] || fail "completion of '${line#"$cli "}': [$got], want [$want]"
}
expect "$cli se" "send"
expect "$cli --dir $d ru" "run"
expect "$cli send --mo" "--mode"
expect "$cli send --mode " "auto|raw|stream|utf8"
expect "$cli send --mode=s" "stream"
expect "$cli send --method " "DELETE|GET|HEAD|OPTIONS|PATCH|POST|PUT"
expect "$cli send --url " ""
expect "$cli convert aes-encrypt --bits 2" "256"
expect "$cli convert url-" "url-decode|url-encode|url-encode-form"
expect "$cli convert md5 " ""
expect "$cli --dir $d run " 'a\$b|first|my\ record|中文'
expect "$cli run --dir $d 中" "中文"
expect "$cli run --dir=$d my\\ " 'my\ record'
expect "$cli run --mode raw --dir $d f" "first"
# run takes more names after the first; curl takes one.
expect "$cli --dir $d run first " 'a\$b|first|my\ record|中文'
expect "$cli --dir $d curl first " ""
expect "$cli run --dir $d --mode " "auto|raw|stream|utf8"
expect "$cli send --file $work/files/" "$work/files/a.bin|$work/files/b.txt|$work/files/docs"
expect "$cli send --dir $work/files/" "$work/files/docs"
expect "$cli hash $work/files/a.bin $work/files/b" "$work/files/b.txt"
expect "$cli import " "curl|har|openapi|postman"
expect "$cli import --dry-run h" "har"
expect "$cli import har $work/files/b" "$work/files/b.txt"

# The manual page reads without a warning from groff, and its NAME line makes a whatis entry.
warnings=$(preconv -e UTF-8 "$man" | groff -man -ww -z -Tutf8 2>&1)
[ -z "$warnings" ] || fail "groff warns: $warnings"
lexgrog "$man" | grep 'quillmox-cli - send web requests' >/dev/null || fail "no whatis entry: $(lexgrog "$man")"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "manual page, completion and --help agree"
