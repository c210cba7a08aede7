#!/usr/bin/env bash
# Each man page renders with groff's and man's warnings on, and any warning fails.
set -euo pipefail
status=0
for page in "$@"; do
  warnings=$( { groff -man -ww -z -Tutf8 "$page"; \
                LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >/dev/null; } 2>&1)
  if [ -n "$warnings" ]; then
    echo "$page:" >&2
    echo "$warnings" >&2
    status=1
  else
    echo "ok: $page"
  fi
done
exit "$status"
