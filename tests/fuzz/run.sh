#!/usr/bin/env bash
# Fuzzes the world-file and replay parsers, and runs of the worlds they accept, for a
# bounded time each, under the address and undefined-behaviour sanitizers; exits non-zero
# on a finding.
#
#   tests/fuzz/run.sh BUILDDIR        (PUCKSIM_FUZZ_SECONDS: seconds per target, 20)
set -euo pipefail

build=${1:?usage: tests/fuzz/run.sh BUILDDIR}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${PUCKSIM_FUZZ_SECONDS:-20}

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DPUCKSIM_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

# fuzz TARGET SEED...: a corpus that grows from run to run, seeded afresh each time.
fuzz() {
    local target=$1
    shift
    local corpus="$build/corpus/$target" findings="$build/findings"
    mkdir -p "$corpus" "$findings"
    cp "$@" "$corpus/"
    if ! "$build/bin/$target" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$findings/$target-" -print_final_stats=1 >"$build/$target.log" 2>&1; then
        tail -n 40 "$build/$target.log" >&2
        printf 'pucksim: %s found a fault; the input is in %s\n' "$target" "$findings" >&2
        return 1
    fi
    printf 'pucksim: %s: %s\n' "$target" "$(grep -m1 'stat::number_of_executed_units' \
        "$build/$target.log" | sed 's/.*: *//') inputs, no finding" >&2
}

fuzz world_file_fuzz "$root"/worlds/*.wbt "$here"/world_seeds/*.wbt
fuzz world_run_fuzz "$root"/worlds/*.wbt "$here"/world_seeds/*.wbt
fuzz replay_fuzz "$here"/replay_seeds/*.csv
