#!/usr/bin/env bash
# A sweep on a real single-node Slurm cluster: munged, slurmctld and slurmd are started
# here for localhost, in a scratch directory of their own, and stopped at the end. The
# scripts that `sweep --slurm` writes are submitted as a user would; the merged results
# must be the local sweep's, byte for byte, also after a shard's task was stopped and
# submitted again.
#
#   slurm_test.sh BIN_DIR
set -euo pipefail

bin=$1
runner=$bin/pucksim-runner
if [ "$(id -u)" -ne 0 ]; then
    echo "slurm test: skipped: slurmd must run as root to start jobs" >&2
    exit 77
fi
for program in munged mungekey slurmctld slurmd sbatch squeue scontrol; do
    if ! command -v "$program" >/dev/null && [ ! -x "/usr/sbin/$program" ]; then
        echo "slurm test: '$program' is missing; ./pucksim test installs slurm-wlm and munge" >&2
        exit 1
    fi
done
export PATH=$PATH:/usr/sbin

work=$(mktemp -d "${TMPDIR:-/tmp}/pucksim-slurm-XXXXXX")
munge_pid=
stop() {
    set +e
    if [ -f "$work/slurm.conf" ]; then
        SLURM_CONF=$work/slurm.conf scontrol shutdown >/dev/null 2>&1
        for pidfile in "$work/slurmctld.pid" "$work/slurmd.pid"; do
            for _ in $(seq 50); do
                [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null || break
                sleep 0.1
            done
            [ -f "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null
        done
    fi
    [ -n "$munge_pid" ] && kill "$munge_pid" 2>/dev/null
    rm -rf "$work"
}
trap stop EXIT

fail() {
    echo "slurm test: $*" >&2
    for log in "$work"/log/*.log "$work"/slurm/logs/*; do
        [ -f "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
    done
    exit 1
}

# A port nothing listens on yet.
free_port() {
    local port
    while :; do
        port=$((20000 + RANDOM % 30000))
        (: <"/dev/tcp/127.0.0.1/$port") 2>/dev/null || {
            echo "$port"
            return
        }
    done
}

mkdir -p "$work"/{munge,log,state,spool}
chmod 700 "$work/munge"
mungekey --create --keyfile="$work/munge/munge.key"
munged --force --socket="$work/munge/socket" --key-file="$work/munge/munge.key" \
    --pid-file="$work/munge/munged.pid" --seed-file="$work/munge/seed" \
    --log-file="$work/log/munged.log" || fail "munged did not start"
munge_pid=$(cat "$work/munge/munged.pid")

host=$(hostname -s)
cat >"$work/slurm.conf" <<EOF
ClusterName=pucksim-test
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
SlurmUser=$(id -un)
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/munge/socket
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/builtin
ReturnToService=2
MpiDefault=none
SwitchType=switch/none
NodeName=$host NodeAddr=127.0.0.1 CPUs=2 State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF=$work/slurm.conf
slurmctld -f "$SLURM_CONF" || fail "slurmctld did not start"
slurmd -f "$SLURM_CONF" -N "$host" || fail "slurmd did not start"
for _ in $(seq 100); do
    sinfo -h -o %t 2>/dev/null | grep -qx idle && break
    sleep 0.2
done
sinfo -h -o %t | grep -qx idle || fail "the node did not become idle: $(sinfo -h 2>&1)"

# Waits until nothing is queued.
wait_idle() {
    for _ in $(seq 600); do
        [ -z "$(squeue -h 2>/dev/null)" ] && return
        sleep 0.2
    done
    fail "jobs still queued after 120 s: $(squeue)"
}

# The same sweep, of two controllers and a varied field, on this machine and as four tasks
# of a job array plus a merge job.
cd "$work"
sweep=(sweep vehicle_divisive,vehicle_crossed --starts 3 --seeds 1..2 --duration 5
       --vary 'PointLight.intensity=0.5,2')
"$runner" "${sweep[@]}" --jobs 2 --out local >/dev/null || fail "the local sweep failed"
"$runner" "${sweep[@]}" --slurm slurm --shards 4 >/dev/null || fail "--slurm failed"
grep -q -- '--array=1-4' slurm/sweep.sbatch || fail "the job array is not of four tasks"
bash slurm/submit.sh >submitted.txt || fail "submitting failed: $(cat submitted.txt)"
wait_idle
[ -f slurm/results.csv ] || fail "the merge job left no results.csv"
cmp local/results.csv slurm/results.csv || fail "the merged results differ from the local sweep's"
cmp local/sweep.html slurm/sweep.html || fail "the merged page differs from the local sweep's"
for shard in 1 2 3 4; do
    [ -f "slurm/shard-$shard/results.csv" ] || fail "shard $shard left no results"
done

# A task that was stopped part of the way (its node lost, say) left shard 2's journal with
# two runs kept: that task submitted again goes on from them, and the merge gives the same
# files.
# Its tracks journal holds their tracks, each an entry "# run N: K points" and its rows.
{ cat slurm/shard-2/sweep.plan; echo rows; sed -n 2,3p slurm/shard-2/results.csv; } \
    >stopped.journal
{
    cat slurm/shard-2/sweep.plan
    echo rows
    for run in $(sed -n 2,3p slurm/shard-2/results.csv | cut -d, -f1); do
        grep "^$run," slurm/shard-2/tracks.csv >entry.csv
        echo "# run $run: $(wc -l <entry.csv) points"
        cat entry.csv
    done
} >stopped.tracks
rm -f slurm/shard-2/results.csv slurm/shard-2/sweep.plan slurm/shard-2/tracks.csv \
    slurm/results.csv slurm/sweep.html
mv stopped.journal slurm/shard-2/sweep.journal
mv stopped.tracks slurm/shard-2/sweep.tracks
sbatch --array=2 --output=slurm/logs/again-%a.out slurm/sweep.sbatch >/dev/null ||
    fail "submitting shard 2 again failed"
wait_idle
grep -q "(4 run now, 2 kept from before)" slurm/logs/again-2.out ||
    fail "shard 2 did not go on from its journal: $(cat slurm/logs/again-2.out)"
sbatch --output=slurm/logs/merge-again.out slurm/merge.sbatch >/dev/null || fail "the merge failed"
wait_idle
cmp local/results.csv slurm/results.csv || fail "the resumed shard's results differ"
cmp local/sweep.html slurm/sweep.html || fail "the resumed shard's page differs"
cmp local/tracks.csv slurm/tracks.csv || fail "the resumed shard's tracks differ"
echo "slurm test: 2 passed, 0 failed"
