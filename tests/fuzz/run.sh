#!/usr/bin/env bash
# Fuzzes the world-file and replay parsers, runs of the worlds they accept, the readers of
# a sweep's plan, journal and tracks with the plans it makes, and the --set and --vary
# edits of a world, for a bounded time each, all at once, under the address and
# undefined-behaviour sanitizers; exits non-zero on a finding in any.
#
#   tests/fuzz/run.sh BUILDDIR        (PUCKSIM_FUZZ_SECONDS: seconds per target, 20)
set -euo pipefail

build=${1:?usage: tests/fuzz/run.sh BUILDDIR}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${PUCKSIM_FUZZ_SECONDS:-20}

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DPUCKSIM_FUZZ=ON >/dev/null
# The targets alone: the controllers are in the build only for the runner's table of them.
targets=(world_file_fuzz world_run_fuzz replay_fuzz plan_file_fuzz tracks_fuzz world_edit_fuzz)
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}" >/dev/null

findings="$build/findings"
pids=()
stop() {
    kill "${pids[@]}" 2>/dev/null || true
    wait
}
trap 'stop; exit 130' INT
trap 'stop; exit 143' TERM

# fuzz TARGET SEED...: starts TARGET in the background, on a corpus that grows from run to
# run, seeded afresh each time; its output in BUILDDIR/TARGET.log.
fuzz() {
    local target=$1
    shift
    local corpus="$build/corpus/$target"
    mkdir -p "$corpus" "$findings"
    cp "$@" "$corpus/"
    "$build/bin/$target" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$findings/$target-" -print_final_stats=1 >"$build/$target.log" 2>&1 &
    pids+=($!)
}

# report TARGET PID: waits for it and says what it found.
report() {
    local target=$1 log="$build/$1.log"
    if ! wait "$2"; then
        tail -n 40 "$log" >&2
        local input
        input=$(sed -n 's/.*Test unit written to //p' "$log" | tail -n 1)
        printf 'pucksim: %s found a fault; the input is %s (log: %s)\n' "$target" \
            "${input:-in $findings}" "$log" >&2
        return 1
    fi
    printf 'pucksim: %s: %s inputs, no finding\n' "$target" \
        "$(grep -m1 'stat::number_of_executed_units' "$log" | sed 's/.*: *//')" >&2
}

# The targets run side by side, each its own process and log, and are reported in turn.
fuzz world_file_fuzz "$root"/worlds/*.wbt "$here"/world_seeds/*.wbt
fuzz world_run_fuzz "$root"/worlds/*.wbt "$here"/world_seeds/*.wbt
fuzz replay_fuzz "$here"/replay_seeds/*.csv
fuzz plan_file_fuzz "$here"/plan_seeds/*
fuzz tracks_fuzz "$here"/track_seeds/*
fuzz world_edit_fuzz "$here"/edit_seeds/*
status=0
for i in "${!targets[@]}"; do
    report "${targets[i]}" "${pids[i]}" || status=1
done
exit "$status"
