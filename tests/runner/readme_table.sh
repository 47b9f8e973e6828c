#!/usr/bin/env bash
# README.md's table of experiments says what `list` prints, row for row: fails with the
# difference, README's side first.
#   readme_table.sh README RUNNER
set -euo pipefail
readme=$1 runner=$2
# The rows of the section "The experiments" alone (other tables of the README look alike).
table=$(sed -n '/^## The experiments$/,/^## /p' "$readme" \
    | sed -n 's/^| `\([^`]*\)` | `\([^`]*\)` | \(.*\) |$/\1 \2 \3/p')
listed=$("$runner" list | sed 's/^\([^ ]*\)  *\([^ ]*\)  *\(.*\)$/\1 \2 \3/')
if [ "$table" != "$listed" ]; then
    echo "$readme: its table of experiments is not what 'list' prints (< README, > list):"
    diff <(printf '%s\n' "$table") <(printf '%s\n' "$listed") || true
    exit 1
fi
