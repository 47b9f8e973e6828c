#!/usr/bin/env bash
# Fails naming each header name that two of the project's headers share, with their paths.
set -euo pipefail
cd "$1"
headers=$(find . \( -path './build*' -o -path ./node_modules -o -path './.git' -o -path ./lab \
    -o -path ./runs -o -path ./sweeps \) -prune -o \( -name '*.hpp' -o -name '*.h' \) -print)
twice=$(printf '%s\n' "$headers" | xargs -n1 basename | sort | uniq -d)
if [ -n "$twice" ]; then
    for name in $twice; do
        echo "header name '$name' taken by more than one header:" \
            $(printf '%s\n' "$headers" | grep "/$name\$")
    done
    exit 1
fi
