#!/usr/bin/env bash
# Checks the generated man pages as Debian's lintian will, and against the
# programs they describe:
#  - man reports no warning or error (lintian's manpage-has-errors-from-man);
#  - the NAME line gives a whatis entry "program - summary" for the page's own
#    name (manpage-has-bad-whatis-entry), and NAME, SYNOPSIS and DESCRIPTION
#    are there;
#  - OPTIONS is a list: a --help line help2man did not read as an option
#    leaves a paragraph there instead of a tagged entry;
#  - every command of the program, with its arguments and options, has its
#    entry under COMMANDS, since that section is written by hand.
#   check-pages.sh PAGE PROGRAM [PAGE PROGRAM...]
set -uo pipefail

failures=0
fail() {
  echo "$page: $*" >&2
  failures=$((failures + 1))
}

# The page as plain text, one section heading a line at the left margin, wide
# enough that no entry is broken.
plain() { groff -man -Tascii -rLL=250n -P-cbou "$1" 2>/dev/null; }

# The lines of section $2 in the plain text $1, heading left out.
section() { awk -v name="$2" '/^[A-Z]/ { inside = ($0 == name); next } inside' <<<"$1"; }

# CLI11's --help: the names listed under the heading $2 in the text $1.
listed() { awk -v heading="$2:" '$0 == heading { on = 1; next } /^$/ { on = 0 } on && /^  [^ ]/ { print $1 }' <<<"$1"; }

# The leaves of the command tree under "$@", one path a line ("sms send").
leaves() {
  local help sub
  help="$("$@" --help)"
  local subs
  subs="$(listed "$help" Subcommands)"
  if [ -z "$subs" ]; then
    [ $# -gt 1 ] && printf '%s\n' "${*:2}"
    return
  fi
  for sub in $subs; do leaves "$@" "$sub"; done
}

# The entry of command $2 in the COMMANDS text $1: its tag line, then the
# lines indented under it, up to the next tag.
entry() {
  awk -v command="$2" '
    /^       [^ ]/ { if (on) exit; tag = substr($0, 8); on = (tag == command || index(tag, command " ") == 1) }
    on' <<<"$1"
}

check_page() {
  local page="$1" program="$2"
  local name="${page##*/}"
  name="${name%.*}"

  local warnings
  warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "man warns:"$'\n'"$warnings"

  local whatis
  whatis="$(lexgrog "$page" 2>&1)" || fail "no whatis entry: $whatis"
  [[ "$whatis" == *": \"$name - "?* ]] || fail "bad whatis entry: $whatis"

  local text
  text="$(plain "$page")"
  for heading in NAME SYNOPSIS DESCRIPTION OPTIONS; do
    grep -qx "$heading" <<<"$text" || fail "no $heading section"
  done

  local stray
  stray="$(awk '/^\.SH/ { inside = ($2 == "OPTIONS") } inside && /^\.(HP|IP|PP|P|LP)( |$)/' "$page")"
  [ -z "$stray" ] || fail "OPTIONS holds paragraphs, not entries (a --help line help2man did not read)"

  "$program" --help >/dev/null || fail "$program --help fails"
  local commands
  commands="$(section "$text" COMMANDS)"
  local command
  while IFS= read -r command; do
    [ -n "$command" ] || continue
    local words help body
    read -ra words <<<"$command"
    help="$("$program" "${words[@]}" --help)"
    body="$(entry "$commands" "$command")"
    if [ -z "$body" ]; then
      fail "no entry for the command '$command' under COMMANDS"
      continue
    fi
    local tag="${body%%$'\n'*}"
    tag="${tag#"${tag%%[! ]*}"}"
    for argument in $(listed "$help" Positionals); do
      grep -qiw -- "$argument" <<<"$tag" || fail "'$command': its argument $argument is not in '$tag'"
    done
    for option in $(listed "$help" Options | tr ',' ' '); do
      case "$option" in -h | --help) continue ;; esac
      grep -q -- "$option\b" <<<"$body" || fail "'$command': its option $option is not in its entry"
    done
  done < <(leaves "$program")
}

while [ $# -ge 2 ]; do
  check_page "$1" "$2"
  shift 2
done
[ $# -eq 0 ] || { echo "usage: $0 PAGE PROGRAM [PAGE PROGRAM...]" >&2; exit 2; }

if [ "$failures" -gt 0 ]; then
  echo "$failures problem(s) in the man pages" >&2
  exit 1
fi
