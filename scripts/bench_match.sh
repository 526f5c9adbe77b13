#!/usr/bin/env bash
# Plays the recorded full-length match (6000 cycles, synchronous mode) to a real kestro_coach
# over loopback, at full speed: the scripted server waits for nothing but the coach's "(done)".
# For each run it prints the coach's peak resident set (ru_maxrss of the finished process,
# through GNU time), the coach's CPU time, and the "(think)" to "(done)" latency the scripted
# server measured (median and 99th percentile); at the end the median of each over the runs.
#   scripts/bench_match.sh [build-dir] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
runs=${2:-5}
recording=tests/data/full-match-synch.cap.gz
timer=/usr/bin/time

for program in "$build/kestro_coach" "$build/kestro_replay"; do
    [ -x "$program" ] || { echo "bench_match: $program is not built" >&2; exit 1; }
done
"$timer" -f '%M' true >/dev/null 2>&1 ||
    { echo "bench_match: GNU time ($timer) is needed to read the peak resident set" >&2; exit 1; }

work=$(mktemp -d)
replay=
cleanup() {
    if [ -n "$replay" ]; then kill "$replay" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# The median of the numbers on standard input (the lower one of the middle two).
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'; }

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for run in $(seq 1 "$runs"); do
    rm -f "$work/port"
    "$build/kestro_replay" play "$recording" --port 0 --port-file "$work/port" \
        --speed 1000000 >"$work/replay.out" 2>&1 &
    replay=$!
    for _ in $(seq 100); do
        [ -s "$work/port" ] && break
        sleep 0.1
    done
    if [ ! -s "$work/port" ]; then
        echo "bench_match: the scripted server did not start" >&2
        cat "$work/replay.out" >&2
        exit 1
    fi

    "$timer" -f '%M %U %S' -o "$work/coach.time" \
        "$build/kestro_coach" -t ALPHA --port "$(cat "$work/port")" >"$work/coach.out" 2>&1 ||
        { echo "bench_match: the coach failed" >&2; tail -5 "$work/coach.out" >&2; exit 1; }
    status=0
    wait "$replay" || status=$?
    replay=
    if [ "$status" -ne 0 ]; then
        echo "bench_match: the scripted server ended with status $status" >&2
        cat "$work/replay.out" >&2
        exit 1
    fi

    # "<answered> answered, median <m> us, 99th percentile <p> us, <k> missed"
    latency=$(sed -n 's/^kestro_replay: think to done latency: //p' "$work/replay.out")
    read -r rss user sys <"$work/coach.time"
    read -r answered median p99 missed < <(echo "$latency" |
        sed 's/^\([0-9]*\) answered, median \([0-9]*\) us, 99th percentile \([0-9]*\) us, \([0-9]*\) missed$/\1 \2 \3 \4/')
    cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
    echo "run $run: peak RSS $rss kB, CPU ${cpu} s (user $user, sys $sys)," \
        "think to done: median $median us, 99th percentile $p99 us ($answered answered, $missed missed)"
    echo "$rss" >>"$work/rss"
    echo "$cpu" >>"$work/cpu"
    echo "$median" >>"$work/median"
    echo "$p99" >>"$work/p99"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "median of $runs runs: peak RSS $(median <"$work/rss") kB, CPU $(median <"$work/cpu") s," \
    "think to done median $(median <"$work/median") us, 99th percentile $(median <"$work/p99") us" \
    "(worst 99th percentile $(sort -g "$work/p99" | tail -1) us)"
