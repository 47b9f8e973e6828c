#!/usr/bin/env bash
# check_api_symbols.sh API_LIST PROGRAM...
# Fails when a program needs a wb_* symbol that is not in API_LIST, or needs no
# wb_* symbol at all (then it is not a controller of ours).
set -euo pipefail
api=$1
shift
status=0
for program in "$@"; do
    used=$(nm -D --undefined-only "$program" | awk '{print $NF}' | grep '^wb_' | sort -u || true)
    if [ -z "$used" ]; then
        echo "$program: uses no controller API function"
        status=1
        continue
    fi
    extra=$(comm -23 <(printf '%s\n' "$used") <(sort -u "$api"))
    if [ -n "$extra" ]; then
        echo "$program: uses functions outside the controller API: $extra"
        status=1
    else
        echo "$program: $(printf '%s\n' "$used" | wc -l) API functions, all in the list"
    fi
done
exit $status
