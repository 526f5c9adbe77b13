#!/usr/bin/env bash
# What the keeper costs and what it saves. Two parts:
#
# 1. Kills: full-length synchronous live matches (scripts/live_match.sh, pressing teams, both
#    coached) in which our coach (the keeper's child) is killed with SIGKILL at up to four random
#    cycles a match. For each kill: the time from the death to the resumed coach's first handled
#    batch, its first "(done)" in synchronous mode (the coach's restart line), and per match
#    the cycles the server reports missed, the changes made and refused, the fitness estimate's
#    shares against the game log and the journal's largest size.
# 2. Cost: scripts/bench_match.sh's think-to-done latency with the keeper (the default) and with
#    --keep_alive off, one run of each in turn.
#
#   scripts/bench_keep_alive.sh [build-dir] [matches] [cost runs]
# Defaults: build, 5 matches (4 kills each, 20 in all; at most 4 matches at once), 5 runs.
# Everything goes into a folder of its own, printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
matches=${2:-5}
cost_runs=${3:-5}
out=$(mktemp -d /tmp/bench_keep_alive.XXXXXX)
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'; }

# One match: random kill cycles, a TMPDIR of its own whose journal is watched for its size.
match() {  # N
    local n=$1 dir=$out/match-$1 cycles
    mkdir -p "$dir/tmp"
    cycles=$(awk -v seed="$n" 'BEGIN { srand(seed); for (i = 0; i < 4; ++i) print int(50 + rand() * 5850) }' |
        sort -n | sed 's/^/cycle:/' | paste -sd, -)
    echo "$cycles" >"$dir/kill-cycles"
    (
        set +e
        while :; do
            # The journal's entries: the file is its entries and a zero tail of at most a
            # window, which the closing coach cuts off.
            for f in "$dir"/tmp/kestro_coach-journal-*; do
                [ -f "$f" ] && stat -c %s "$f" >>"$dir/sizes"
            done
            sleep 1
        done
    ) &
    local watcher=$!
    TMPDIR=$dir/tmp bash scripts/live_match.sh --build "$build" --out "$dir/run" --seed "$n" \
        --coach both --timeout 900 --kill_coach "$cycles" >"$dir/script.out" 2>&1 || true
    kill "$watcher" 2>/dev/null || true
    wait "$watcher" 2>/dev/null || true
}

echo "machine: $(nproc) cores; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
pids=()
for n in $(seq 1 "$matches"); do
    match "$n" &
    pids+=($!)
    # At most four live matches at once.
    if [ ${#pids[@]} -ge 4 ]; then
        wait "${pids[0]}"
        pids=("${pids[@]:1}")
    fi
done
for p in "${pids[@]}"; do wait "$p"; done

: >"$out/resume-ms"
kills=0
missed_kills=0
for n in $(seq 1 "$matches"); do
    dir=$out/match-$n
    run=$dir/run
    played=no
    grep -q "^== live match" "$dir/script.out" && played=yes
    k=$(grep -c . "$run/kills" 2>/dev/null || true)
    kills=$((kills + k))
    sed -n 's/.*answering again \([0-9.]*\) ms after the death$/\1/p' "$run/coach-ALPHA.err" \
        >>"$out/resume-ms"
    missed=$(grep -c "Someone missed a cycle" "$run/server.err" 2>/dev/null || true)
    [ "$missed" -gt 0 ] && missed_kills=$((missed_kills + 1))
    crashed=$(grep -c -i "segmentation\|core dumped" "$run/server.err" 2>/dev/null || true)
    size=$(sort -g "$dir/sizes" 2>/dev/null | tail -1)
    echo "match $n (seed $n): played to the end: $played; killed at $(awk '{ print $2 }' "$run/kills" | paste -sd' ' -)" \
        "(asked: $(cat "$dir/kill-cycles")); missed cycles: $missed; server crash lines: $crashed;" \
        "journal: ${size:-?} bytes"
    grep -E "^(changes|fitness in regular time|opponents):" "$dir/script.out" | sed 's/^/  /'
done
echo "kills: $kills; death to first handled batch (ms): median $(median <"$out/resume-ms")," \
    "largest $(sort -g "$out/resume-ms" | tail -1); matches with a missed cycle: $missed_kills"

# The cost on think-to-done, interleaved.
for run in $(seq 1 "$cost_runs"); do
    for mode in on off; do
        bash scripts/bench_match.sh "$build" 1 --keep_alive "$mode" >"$out/cost-$mode-$run.out" 2>&1
        sed -n 's/^kestro_coach: median of 1 runs: .*think to done median \([0-9]*\) us.*/\1/p' \
            "$out/cost-$mode-$run.out" >>"$out/cost-$mode"
        sed -n 's/^kestro_echo_coach: median of 1 runs: .*think to done median \([0-9]*\) us.*/\1/p' \
            "$out/cost-$mode-$run.out" >>"$out/floor"
    done
done
echo "think to done, median of the runs' medians: keep_alive on $(median <"$out/cost-on") us" \
    "($(paste -sd' ' "$out/cost-on")), off $(median <"$out/cost-off") us" \
    "($(paste -sd' ' "$out/cost-off")); the loopback floor $(median <"$out/floor") us"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "folder: $out"
