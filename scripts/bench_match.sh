#!/usr/bin/env bash
# Plays the recorded full-length match (6000 cycles, synchronous mode) to a real kestro_coach
# over loopback, at full speed: the scripted server waits for nothing but the coach's "(done)".
# For each run it prints the coach's peak resident set (ru_maxrss of the finished process,
# through GNU time), the coach's CPU time, and the "(think)" to "(done)" latency the scripted
# server measured (median and 99th percentile). Each run of the coach is followed by one of
# kestro_echo_coach, which answers "(think)" and does nothing else: its latency is the floor
# that loopback and the scheduler give on this machine at this moment. At the end, the median
# of each figure over the runs.
#   scripts/bench_match.sh [build-dir] [runs] [coach option...]
# The coach options go to every kestro_coach run (e.g. --keep_alive off).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
runs=${2:-5}
shift 2 2>/dev/null || shift $#
coach_options=("$@")
recording=tests/data/full-match-synch.cap.gz
timer=/usr/bin/time

for program in kestro_coach kestro_echo_coach kestro_replay; do
    [ -x "$build/$program" ] || { echo "bench_match: $build/$program is not built" >&2; exit 1; }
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

# play NAME PROGRAM ARGS...: one match against the program, which gets --port P appended.
# Prints one line and appends its figures to $work/NAME.{rss,cpu,median,p99}.
play() {
    local name=$1
    shift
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

    "$timer" -f '%M %U %S' -o "$work/time" "$@" --port "$(cat "$work/port")" \
        >"$work/client.out" 2>&1 ||
        { echo "bench_match: $name failed" >&2; tail -5 "$work/client.out" >&2; exit 1; }
    local status=0
    wait "$replay" || status=$?
    replay=
    if [ "$status" -ne 0 ]; then
        echo "bench_match: the scripted server ended with status $status" >&2
        cat "$work/replay.out" >&2
        exit 1
    fi

    local rss user sys answered latency_median p99 missed cpu
    read -r rss user sys <"$work/time"
    # "<answered> answered, median <m> us, 99th percentile <p> us, <k> missed"
    read -r answered latency_median p99 missed < <(
        sed -n 's/^kestro_replay: think to done latency: \([0-9]*\) answered, median \([0-9]*\) us, 99th percentile \([0-9]*\) us, \([0-9]*\) missed$/\1 \2 \3 \4/p' \
            "$work/replay.out")
    cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
    printf '%-18s peak RSS %5s kB, CPU %s s (user %s, sys %s), think to done: median %s us, 99th percentile %s us (%s answered, %s missed)\n' \
        "$name" "$rss" "$cpu" "$user" "$sys" "$latency_median" "$p99" "$answered" "$missed"
    echo "$rss" >>"$work/$name.rss"
    echo "$cpu" >>"$work/$name.cpu"
    echo "$latency_median" >>"$work/$name.median"
    echo "$p99" >>"$work/$name.p99"
}

summary() {
    local name=$1
    echo "$name: median of $runs runs: peak RSS $(median <"$work/$name.rss") kB," \
        "CPU $(median <"$work/$name.cpu") s, think to done median $(median <"$work/$name.median") us," \
        "99th percentile $(median <"$work/$name.p99") us" \
        "(best $(sort -g "$work/$name.p99" | head -1), worst $(sort -g "$work/$name.p99" | tail -1))"
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for run in $(seq 1 "$runs"); do
    echo "run $run"
    play kestro_coach "$build/kestro_coach" -t ALPHA "${coach_options[@]}"
    play kestro_echo_coach "$build/kestro_echo_coach" --team ALPHA
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
summary kestro_coach
summary kestro_echo_coach
