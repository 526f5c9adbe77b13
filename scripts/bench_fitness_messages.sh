#!/usr/bin/env bash
# The fitness-message benchmark: for N seeds, full-length synchronous live matches of two pressing
# teams against the real server (scripts/live_match.sh), our team coached with the default plan
# and the messages on (the coach tells every player's fitness, our players listen), and the same
# seed with the messages off; the other team plays without a coach. Then, for M seeds, our steady
# style against pressers with --substitute_tired plan and off, to judge the plan's changes. At
# most four matches at a time (--jobs). Every run folder is kept (DIR/seed-S/MODE, the script's
# output in DIR/seed-S/MODE.out); --no-play takes the figures of the folders already in DIR.
#   scripts/bench_fitness_messages.sh [--seeds N] [--first-seed S] [--steady-seeds M]
#                                     [--half-time H] [--jobs J] [--out DIR] [--build DIR]
#                                     [--no-play]
# Per seed and in total (docs/fitness.md defines each figure): the fitness messages said,
# refused and heard; the gaps between heard ones in regular time (median, longest); the missed
# chances; the shares of the told values within their bounds at the hearing, ours and theirs,
# and of what the team held; the longest run of our recovery estimate off by more than 0.05;
# the goals with and without the messages and the mean difference per match with a 95%
# interval; for the steady seeds, each change after the kick-off and whether the player's
# capacity lasted to the end of that half without changes.
set -euo pipefail
cd "$(dirname "$0")/.."

seeds=20
first=1
steady_seeds=5
half_time=300
jobs=4
out=
build=build
play=yes
team=ALPHA
while [ $# -gt 0 ]; do
    case "$1" in
    --no-play)
        play=no
        shift
        continue
        ;;
    --seeds) seeds=$2 ;;
    --first-seed) first=$2 ;;
    --steady-seeds) steady_seeds=$2 ;;
    --half-time) half_time=$2 ;;
    --jobs) jobs=$2 ;;
    --out) out=$2 ;;
    --build) build=$2 ;;
    *)
        echo "bench_fitness_messages: unknown option $1" >&2
        exit 1
        ;;
    esac
    shift 2
done
case "$seeds$first$steady_seeds$half_time$jobs" in *[!0-9]*)
    echo "bench_fitness_messages: the numbers must be whole" >&2
    exit 1
    ;;
esac
[ "$jobs" -ge 1 ] && [ "$jobs" -le 4 ] || { echo "bench_fitness_messages: --jobs 1 to 4" >&2; exit 1; }
figures=$build/kestro_live_figures
hear=$build/kestro_hear
for program in "$figures" "$hear"; do
    [ -x "$program" ] || { echo "bench_fitness_messages: $program is not built" >&2; exit 1; }
done
[ -n "$out" ] || [ $play = no ] || out=$(mktemp -d /tmp/bench_fitness_messages.XXXXXX)
[ -n "$out" ] || { echo "bench_fitness_messages: --no-play needs --out DIR" >&2; exit 1; }
mkdir -p "$out"
last=$((first + seeds - 1))
last_steady=$((first + steady_seeds - 1))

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

make_room() {
    while [ ${#running[@]} -ge "$jobs" ]; do
        wait -n || true
        local alive=()
        for pid in "${running[@]}"; do
            if kill -0 "$pid" 2>/dev/null; then alive+=("$pid"); fi
        done
        running=("${alive[@]}")
    done
}

play_match() {  # DIR ARGS...
    local dir=$1
    shift
    make_room
    bash scripts/live_match.sh --seed "$seed" --half_time "$half_time" \
        --server server::nr_extra_halfs=0 --build "$build" --out "$dir" "$@" >"$dir.out" 2>&1 &
    running+=($!)
}

echo "bench_fitness_messages: $seeds seeds from $first with the messages on and off," \
    "$steady_seeds steady seeds, halves of $((half_time * 10)) cycles, run folders in $out"
if [ $play = yes ]; then
    for seed in $(seq "$first" "$last"); do
        mkdir -p "$out/seed-$seed"
        play_match "$out/seed-$seed/messages" --messages on
        play_match "$out/seed-$seed/silent" --messages off
    done
    for seed in $(seq "$first" "$last_steady"); do
        mkdir -p "$out/seed-$seed"
        for mode in plan off; do
            play_match "$out/seed-$seed/steady-$mode" --style steady --opponent_style press \
                --coach_arg --substitute_tired --coach_arg "$mode"
        done
    done
    for pid in "${running[@]}"; do wait "$pid" || true; done
    running=()
fi

# num FILE REGEX: the number that follows the text matched by REGEX in the one-line JSON FILE.
num() { sed -n "s/.*$2\(-\{0,1\}[0-9.]*\).*/\1/p" "$1" | head -1; }
# The four scores of told values of a figures file, one a line (at the hearing ours and theirs,
# held ours and theirs), each as its numbers: entries, unknown, then told and ok of each value.
told_blocks() {
    grep -o '"\(ours\|theirs\)":{"entries":[0-9]*,"unknown":[0-9]*\(,"[a-z]*":{"told":[0-9]*,"ok":[0-9]*}\)*}' "$1" |
        sed 's/[^0-9]\{1,\}/ /g'
}
# Our goals and theirs in a figures file.
score() {
    local side l r
    side=$(sed -n 's/^{"team":"[^"]*","side":"\([lr]\)".*/\1/p' "$1")
    l=$(num "$1" '"score":{"l":')
    r=$(num "$1" '"score":{"l":[0-9]*,"r":')
    if [ "$side" = l ]; then echo "$l $r"; else echo "$r $l"; fi
}
share() { awk -v t="$1" -v k="$2" -v f="$3" 'BEGIN { if (t > 0) printf f, k / t; else printf "-" }'; }

values=(capacity stamina recovery effort exhausted)
section_names=("at the hearing, ours" "at the hearing, theirs" "held, ours" "held, theirs")
declare -A told_sum ok_sum
for s in 0 1 2 3; do for v in "${values[@]}"; do told_sum[$s.$v]=0; ok_sum[$s.$v]=0; done; done
said_total=0 refused_total=0 heard_total=0 missed_total=0 matches=0 most_refused=0 most_missed=0
longest_gap=0 longest_recovery=0 undecoded=0 lines_total=0 types_total=0 late_total=0
gaps=()
with_goals=() without_goals=() with_diff=() without_diff=()
for seed in $(seq "$first" "$last"); do
    base=$out/seed-$seed
    on=$base/messages
    j=$on/figures.json
    if ! "$figures" "$on" --team "$team" --json "$j" >/dev/null 2>&1 ||
        ! grep -q '"heard":{' "$j"; then
        echo "seed $seed: no figures of the run with the messages (see $on.out)"
        continue
    fi
    matches=$((matches + 1))
    said=$(num "$j" '"heard":{"said":')
    refused=$(num "$j" '"heard":{"said":[0-9]*,"refused":')
    heard=$(num "$j" '"messages":')
    missed=$(num "$j" '"missed_chances":')
    median=$(num "$j" '"gap_median":')
    longest=$(num "$j" '"gap_longest":')
    recovery=$(num "$j" '"recovery_off":{"cycles":')
    types=$(num "$j" '"types_known":')
    late=$(num "$j" '"types_late":')
    refusals=$(grep -o '"answer":"[^"]*"' <<<"$(grep -o '"refusals":\[[^]]*\]' "$j")" |
        sed 's/"answer":"\(.*\)"/\1/' | sort | uniq -c | awk '{ $1 = $1 "x"; print }' |
        paste -sd, - || true)
    types_total=$((types_total + ${types:-0}))
    late_total=$((late_total + ${late:-0}))
    said_total=$((said_total + ${said:-0}))
    refused_total=$((refused_total + ${refused:-0}))
    heard_total=$((heard_total + ${heard:-0}))
    missed_total=$((missed_total + ${missed:-0}))
    [ "${refused:-0}" -le "$most_refused" ] || most_refused=$refused
    [ "${missed:-0}" -le "$most_missed" ] || most_missed=$missed
    [ "${longest:-0}" -le "$longest_gap" ] || longest_gap=$longest
    [ "${recovery:-0}" -le "$longest_recovery" ] || longest_recovery=$recovery
    [ -z "$median" ] || gaps+=("$median")
    # Every fitness line the players heard decodes again with kestro_hear, one JSON line each.
    decoded=0
    if [ -e "$on/heard-$team.lines" ]; then
        decoded=$("$hear" "$on/heard-$team.lines" 2>"$on/kestro_hear.err" | wc -l) || true
        [ ! -s "$on/kestro_hear.err" ] || undecoded=$((undecoded + 1))
    fi
    lines_total=$((lines_total + decoded))
    line="seed $seed: said ${said:--}, refused ${refused:--}${refusals:+ ($refusals)}, heard ${heard:--}"
    line+=" (kestro_hear $decoded); types known ${types:--}, told late ${late:--};"
    line+=" gaps median ${median:--}, longest ${longest:--}; missed ${missed:--};"
    line+=" recovery off ${recovery:--} cycles"
    s=0
    while read -r -a n; do
        [ $s -lt 4 ] || break
        text=
        for i in "${!values[@]}"; do
            v=${values[$i]}
            t=${n[$((2 + 2 * i))]:-0}
            k=${n[$((3 + 2 * i))]:-0}
            told_sum[$s.$v]=$((told_sum[$s.$v] + t))
            ok_sum[$s.$v]=$((ok_sum[$s.$v] + k))
            text+=" $v $(share "$t" "$k" %.3f)"
        done
        [ $s -ge 2 ] || line+="; ${section_names[$s]}:$text"
        s=$((s + 1))
    done <<<"$(told_blocks "$j")"
    read -r ours theirs <<<"$(score "$j")"
    off=$base/silent
    if "$figures" "$off" --team "$team" --json "$off/figures.json" >/dev/null 2>&1; then
        read -r off_ours off_theirs <<<"$(score "$off/figures.json")"
        with_goals+=("$ours")
        without_goals+=("$off_ours")
        with_diff+=($((ours - theirs)))
        without_diff+=($((off_ours - off_theirs)))
        line+="; goals with $ours-$theirs, without $off_ours-$off_theirs"
    else
        line+="; goals with $ours-$theirs, without - (see $off.out)"
    fi
    echo "$line"
done

[ "$matches" -gt 0 ] || { echo "no figures"; exit 1; }
median_gap=$(printf '%s\n' "${gaps[@]}" | sort -n | awk '{ a[NR] = $1 } END { print NR ? a[int((NR + 1) / 2)] : "-" }')
echo "total over $matches matches with the messages: said $said_total, refused $refused_total" \
    "(at most $most_refused in a match), heard $heard_total, decoded again by kestro_hear" \
    "$lines_total ($undecoded runs with a line it could not decode); gaps: median of the" \
    "matches' medians $median_gap, longest $longest_gap; missed chances $missed_total (at most" \
    "$most_missed in a match); opponents' types made known $types_total, told later than the" \
    "first cycle allowed $late_total; our recovery off by more than 0.05 at most" \
    "$longest_recovery cycles in a row"
for s in 0 1 2 3; do
    text="${section_names[$s]}:"
    for v in "${values[@]}"; do
        text+=" $v $(share "${told_sum[$s.$v]}" "${ok_sum[$s.$v]}" %.4f) of ${told_sum[$s.$v]},"
    done
    echo "${text%,}"
done

# The mean of the paired differences with its 95% interval (normal, 1.96 standard errors).
paired() {  # NAME WITH... -- WITHOUT...
    local name=$1
    shift
    awk -v name="$name" 'BEGIN {
        n = 0; half = 1
        for (i = 1; i < ARGC; ++i) {
            if (ARGV[i] == "--") { half = 2; k = 0; continue }
            if (half == 1) { a[++n] = ARGV[i] } else { b[++k] = ARGV[i] }
        }
        if (n == 0) { print name ": no pairs"; exit }
        for (i = 1; i <= n; ++i) { d = a[i] - b[i]; s += d; sa += a[i]; sb += b[i]; dd[i] = d }
        m = s / n
        for (i = 1; i <= n; ++i) v += (dd[i] - m) ^ 2
        se = n > 1 ? sqrt(v / (n - 1) / n) : 0
        printf "%s: with the messages %.2f a match, without %.2f; difference %+.2f, 95%% interval %+.2f to %+.2f (%d seeds)\n", name, sa / n, sb / n, m, m - 1.96 * se, m + 1.96 * se, n
    }' "$@"
}
paired "our goals" "${with_goals[@]}" -- "${without_goals[@]}"
paired "our goal difference" "${with_diff[@]}" -- "${without_diff[@]}"

# The steady style: a change of a player whose capacity lasted to the end of the half in the
# run without changes was not needed.
changes_total=0 needless_total=0
for seed in $(seq "$first" "$last_steady"); do
    base=$out/seed-$seed
    if ! "$figures" spared "$base/steady-off" "$base/steady-plan" --team "$team" \
        --json "$base/steady-spared.json" >/dev/null 2>&1; then
        echo "steady seed $seed: no figures (see $base/steady-plan.out, $base/steady-off.out)"
        continue
    fi
    list=$(grep -o '{"unum":[0-9]*,"type":[0-9]*,"cycle":[0-9]*,"half":[0-9]*,[^}]*}' \
        "$base/steady-spared.json" || true)
    n=0 needless=0 text=
    while read -r change; do
        [ -n "$change" ] || continue
        unum=$(sed 's/.*"unum":\([0-9]*\).*/\1/' <<<"$change")
        cycle=$(sed 's/.*"cycle":\([0-9]*\).*/\1/' <<<"$change")
        left=$(sed 's/.*"capacity_without":\([-0-9.e+]*\|null\).*/\1/' <<<"$change")
        n=$((n + 1))
        if [ "$left" != null ] && awk -v c="$left" 'BEGIN { exit !(c > 0) }'; then
            needless=$((needless + 1))
            text+=" player $unum at cycle $cycle (capacity $left left at the half's end without changes);"
        else
            text+=" player $unum at cycle $cycle (empty before the half's end without changes);"
        fi
    done <<<"$list"
    changes_total=$((changes_total + n))
    needless_total=$((needless_total + needless))
    echo "steady seed $seed: $n changes after the kick-off, $needless of a player whose capacity lasted${text:+:${text%;}}"
done
echo "steady: $changes_total changes after the kick-off over $steady_seeds seeds, $needless_total" \
    "of a player whose capacity lasted to the end of the half without changes"
