#!/usr/bin/env bash
# The substitution benchmark: for N seeds, full-length synchronous live matches of two pressing
# teams against the real server (scripts/live_match.sh), our team coached with
# --substitute_tired off, exhausted and plan on the same seed; the other team plays without a
# coach, so that it changes nobody and the three runs of a seed are one match up to our first
# change. Two matches at a time at most. Prints per seed and in total the changes made and
# refused, our exhausted player-steps, the steps the changes spared against the seed's off run,
# and the off run's hindsight bound (kestro_live_figures; docs/live-matches.md defines each),
# then how plan compares with exhausted and with the bound. Every run folder is kept.
#   scripts/bench_substitutions.sh [--seeds N] [--first-seed S] [--half-time H]
#                                  [--capacity C] [--out DIR] [--build DIR] [--team NAME]
#                                  [--no-play]
# The server runs without extra time, with the server's stamina_capacity unless --capacity C
# gives another. Our simple pressers cannot draw their capacity faster than their types'
# stamina_inc_max (40 to 52): with the server's 130600 they run empty 2500 to 3000 cycles into a
# half, if at all; 110000 brings that to about 2100 to 2700.
set -euo pipefail
cd "$(dirname "$0")/.."

seeds=20
first=1
half_time=300
capacity=
out=
build=build
team=
play=yes
while [ $# -gt 0 ]; do
    case "$1" in
    --no-play)
        play=no
        shift
        continue
        ;;
    --seeds) seeds=$2 ;;
    --first-seed) first=$2 ;;
    --half-time) half_time=$2 ;;
    --capacity) capacity=$2 ;;
    --out) out=$2 ;;
    --build) build=$2 ;;
    --team) team=$2 ;;
    *)
        echo "bench_substitutions: unknown option $1" >&2
        exit 1
        ;;
    esac
    shift 2
done
figures=$build/kestro_live_figures
[ -x "$figures" ] || { echo "bench_substitutions: $figures is not built" >&2; exit 1; }
[ -n "$out" ] || [ $play = no ] || out=$(mktemp -d /tmp/bench_substitutions.XXXXXX)
[ -n "$out" ] || { echo "bench_substitutions: --no-play needs --out DIR" >&2; exit 1; }
mkdir -p "$out"
modes=(off exhausted plan)

# The matches still running, by process id: live_match.sh stops its own server and clients
# when it is stopped.
running=()
stop() {
    for pid in "${running[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${running[@]}"; do wait "$pid" 2>/dev/null || true; done
    running=()
}
trap 'stop; exit 130' INT TERM
trap stop EXIT

# Waits until fewer than two matches run.
make_room() {
    while [ ${#running[@]} -ge 2 ]; do
        wait -n || true
        local alive=()
        for pid in "${running[@]}"; do
            if kill -0 "$pid" 2>/dev/null; then alive+=("$pid"); fi
        done
        running=("${alive[@]}")
    done
}

# Play every match into $out/seed-SEED/MODE, its output beside it in MODE.out.
echo "bench_substitutions: $seeds seeds from $first, halves of $((half_time * 10)) cycles," \
    "run folders in $out"
for seed in $(seq "$first" $((first + seeds - 1))); do
    [ $play = yes ] || break
    mkdir -p "$out/seed-$seed"
    for mode in "${modes[@]}"; do
        make_room
        dir=$out/seed-$seed/$mode
        capacity_arg=()
        [ -z "$capacity" ] || capacity_arg=(--server "server::stamina_capacity=$capacity")
        bash scripts/live_match.sh --seed "$seed" --half_time "$half_time" --style press \
            --opponent_style press --coach_arg --substitute_tired --coach_arg "$mode" \
            "${capacity_arg[@]}" --server server::nr_extra_halfs=0 --build "$build" \
            --out "$dir" >"$dir.out" 2>&1 &
        running+=($!)
    done
done
for pid in "${running[@]}"; do wait "$pid" || true; done
running=()

# Our team in a run folder: the one a match record is named after (coach-TEAM.jsonl).
team_of() {
    local records=("$1"/coach-*.jsonl*)
    if [ ${#records[@]} -ne 1 ] || [ ! -e "${records[0]}" ]; then return; fi
    local name=${records[0]##*/coach-}
    echo "${name%%.jsonl*}"
}

# figure TEXT PATTERN: the first number of the line of TEXT that starts with PATTERN.
figure() { sed -n "s/^$2\([-0-9]*\).*/\1/p" <<<"$1" | head -1; }

total_bound=0
declare -A made refused spared
for mode in exhausted plan; do made[$mode]=0; refused[$mode]=0; spared[$mode]=0; done
big=0
big_without=0
for seed in $(seq "$first" $((first + seeds - 1))); do
    base=$out/seed-$seed
    ours=${team:-$(team_of "$base/off")}
    if [ -z "$ours" ] || ! "$figures" bound "$base/off" --team "$ours" >"$base/bound.txt" 2>&1; then
        echo "seed $seed: no figures of the off run (see $base/off.out)"
        continue
    fi
    bound=$(figure "$(cat "$base/bound.txt")" "bound: ")
    bound_changes=$(sed -n 's/^bound: .* with \([0-9]*\) of .*/\1/p' "$base/bound.txt")
    total_bound=$((total_bound + bound))
    off_figures=$("$figures" "$base/off" --team "$ours" 2>&1 || true)
    line="seed $seed: bound $bound ($bound_changes changes)"
    for mode in exhausted plan; do
        if ! text=$("$figures" "$base/$mode" --team "$ours" 2>&1); then
            line+="; $mode: no figures (see $base/$mode.out)"
            continue
        fi
        m=$(figure "$text" "changes: ")
        r=$(sed -n 's/^changes: .* accepted, \([0-9]*\) refused.*/\1/p' <<<"$text")
        e=$(figure "$text" "exhausted: ")
        s=$(figure "$("$figures" spared "$base/off" "$base/$mode" --team "$ours" 2>&1 || true)" \
            "spared: ")
        made[$mode]=$((made[$mode] + ${m:-0}))
        refused[$mode]=$((refused[$mode] + ${r:-0}))
        spared[$mode]=$((spared[$mode] + ${s:-0}))
        line+="; $mode: ${m:--} made, ${r:--} refused, ${e:--} exhausted, spared ${s:--}"
        if [ "$mode" = plan ] && [ "$bound" -gt 1000 ]; then
            big=$((big + 1))
            [ "${m:-0}" -gt 0 ] || big_without=$((big_without + 1))
        fi
    done
    echo "$line; off: $(figure "$off_figures" "exhausted: ") exhausted"
done
echo "total over $seeds seeds: bound $total_bound; exhausted: ${made[exhausted]} made," \
    "${refused[exhausted]} refused, spared ${spared[exhausted]}; plan: ${made[plan]} made," \
    "${refused[plan]} refused, spared ${spared[plan]}"
awk -v p="${spared[plan]}" -v e="${spared[exhausted]}" -v b="$total_bound" \
    -v big="$big" -v without="$big_without" 'BEGIN {
        ratio = e > 0 ? sprintf("%.2f", p / e) : "-"
        share = b > 0 ? sprintf("%.2f", p / b) : "-"
        printf "plan spares %s times what exhausted spares, %s of the bound; %d of %d matches with a bound above 1000 without a change by plan\n", ratio, share, without, big
    }'
