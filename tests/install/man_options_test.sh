#!/usr/bin/env bash
# Every option a program's --help lists (and every subcommand's, for qmz) is in its man page.
# Usage: man_options_test.sh PROGRAM MAN_PAGE
set -euo pipefail
program=$1
page=$2

# The page as a reader sees it, in ASCII so that \- is a plain hyphen.
text=$(LC_ALL=C MANWIDTH=200 man -E ascii -l "$page" 2>/dev/null | col -b)
missing=0
checked=0

# Options from the lines of an Options section ("  -h,--help   ...", "  --dir TEXT=.  ..."),
# subcommands from a Subcommands section.
walk() {
  local help section line name
  help=$("$program" "$@" --help)
  section=
  while IFS= read -r line; do
    case "$line" in
      Options:*) section=options; continue ;;
      Subcommands:*) section=subcommands; continue ;;
      Positionals:*) section=; continue ;;
      [^\ ]*) section=; continue ;;
    esac
    if [ "$section" = options ]; then
      for name in $(grep -oE '^ +(-[a-zA-Z],)?--[a-z][a-z0-9-]*' <<<"$line" | grep -oE -- '--[a-z0-9-]+'); do
        checked=$((checked + 1))
        if ! grep -qF -- "$name" <<<"$text"; then
          echo "$page lacks $name (from: ${program##*/} $* --help)" >&2
          missing=$((missing + 1))
        fi
      done
    elif [ "$section" = subcommands ]; then
      name=$(awk '{print $1}' <<<"$line")
      [ -n "$name" ] || continue
      checked=$((checked + 1))
      if ! grep -qE -- "(^|[^a-z])${*:+$* }$name([^a-z]|$)" <<<"$text"; then
        echo "$page lacks the subcommand ${*:+$* }$name" >&2
        missing=$((missing + 1))
      fi
      walk "$@" "$name"
    fi
  done <<<"$help"
}

walk
if [ "$checked" -eq 0 ]; then
  echo "no options found in ${program##*/} --help" >&2
  exit 1
fi
if [ "$missing" -ne 0 ]; then exit 1; fi
echo "ok: $checked options and subcommands of ${program##*/} are in $page"
