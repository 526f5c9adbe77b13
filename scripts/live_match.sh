#!/usr/bin/env bash
# live_match.sh: plays one live match against the real simulator server and prints its
# figures. Our team (ALPHA, left) and the opponents (BETA, right) are our own simple players
# (kestro_live_team); kestro_coach coaches our team, or both. Everything goes into a run
# folder of its own: the server's game log match.rcg and text log match.rcl, the coach's
# match record coach-TEAM.jsonl and fitness log coach-TEAM.fitness.csv, and every process's
# output (NAME.out, NAME.err); the file pids lists each process started as "NAME PID".
#
#   bash scripts/live_match.sh [options]
#     --seed N             the server's player::random_seed and the players' seed (1)
#     --half_time N        half time in the server's unit, seconds of ten cycles (300)
#     --style S            our players' style: press or steady (press)
#     --opponent_style S   the opponents' style (press)
#     --coach ours|both    which teams kestro_coach coaches (ours)
#     --messages on|off    the coaches tell their players every player's fitness
#                          (--tell_fitness on), and the players decode it, log it
#                          (heard-TEAM.jsonl, heard-TEAM.lines) and play on it (off)
#     --server ARG         one more server argument, e.g. server::stamina_capacity=13060
#                          (repeatable; later ones win)
#     --coach_arg ARG      one more argument for every coach (repeatable; the coaches speak
#                          protocol 19, -v 19, unless one says otherwise)
#     --kill_coach LIST    kill our coach (the keeper's child, with SIGKILL) at each moment
#                          of the comma-separated list, in order: admitted (once the server
#                          admitted it), cycle:N (once its fitness log reaches cycle N), change
#                          (right after it announced a change of a tired player); the file
#                          kills lists each kill as "MOMENT CYCLE"
#     --realtime           real-time mode instead of the synchronous one
#     --build DIR          where the programs are (build/ under the project)
#     --out DIR            the run folder (made when missing; default: a new temporary one)
#     --timeout S          wall seconds allowed for the whole match (1800)
#
# The server is rcssserver on the PATH, else $RCSSSERVER, else ../shared/peer/rcssserver
# beside the project. With none, it says so and exits with status 77 (skipped).
# It prints its run folder first and last; stopped by Ctrl-C or SIGTERM, it says so in one line
# that names the run folder.
# Exit status: 0 when the match was played to its end; 1 when it was not (a program missing
# or failing, the time-out); 2 for bad options; 130/143 after Ctrl-C or SIGTERM. Every process
# the script started is stopped by its own id before it exits, whatever the reason.
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
seed=1
half_time=300
style=press
opponent_style=press
coach=ours
messages=off
build=$root/build
out=
timeout=1800
synch=true
ours=ALPHA
theirs=BETA
server_args=()
coach_args=()
kill_points=()

usage() {
    sed -n '/^#   bash/,/^#     --timeout/p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

while [ $# -gt 0 ]; do
    case $1 in
        --realtime) synch=false; shift; continue ;;
        --help|-h) usage ;;
    esac
    [ $# -ge 2 ] || usage
    case $1 in
        --seed) seed=$2 ;;
        --half_time) half_time=$2 ;;
        --style) style=$2 ;;
        --opponent_style) opponent_style=$2 ;;
        --coach) coach=$2 ;;
        --messages) messages=$2 ;;
        --server) server_args+=("$2") ;;
        --coach_arg) coach_args+=("$2") ;;
        --kill_coach) IFS=, read -r -a kill_points <<<"$2" ;;
        --build) build=$2 ;;
        --out) out=$2 ;;
        --timeout) timeout=$2 ;;
        *) usage ;;
    esac
    shift 2
done
case $coach in ours|both) ;; *) usage ;; esac
case $messages in on|off) ;; *) usage ;; esac
case "$style $opponent_style" in press\ press|press\ steady|steady\ press|steady\ steady) ;; *) usage ;; esac
case "$seed$half_time$timeout" in *[!0-9]*) usage ;; esac

if command -v rcssserver >/dev/null 2>&1; then
    server=$(command -v rcssserver)
elif [ -n "${RCSSSERVER:-}" ] && [ -x "${RCSSSERVER}" ]; then
    server=$RCSSSERVER
elif [ -x "$root/../shared/peer/rcssserver" ]; then
    server=$root/../shared/peer/rcssserver
else
    echo "live_match.sh: no rcssserver: put rcssserver 19 on the PATH, set RCSSSERVER to it," \
        "or lay the shared folder beside the project (../shared/peer/rcssserver; its README" \
        "tells how it runs)" >&2
    exit 77
fi
for program in kestro_live_team kestro_coach; do
    if [ ! -x "$build/$program" ]; then
        echo "live_match.sh: $build/$program is missing: build the project first" >&2
        exit 1
    fi
done

if [ -z "$out" ]; then
    out=$(mktemp -d /tmp/live_match.XXXXXX) || exit 1
else
    mkdir -p "$out" || exit 1
fi
out=$(cd "$out" && pwd)
: >"$out/pids"

names=()
pids=()
started() {  # NAME PID
    names+=("$1")
    pids+=("$2")
    echo "$1 $2" >>"$out/pids"
}
alive() { kill -0 "$1" 2>/dev/null; }

# Stops every process still running, each by its own id: SIGTERM, then SIGKILL after 3 s.
stop_all() {
    local i waited
    for i in "${!pids[@]}"; do
        alive "${pids[$i]}" && kill -TERM "${pids[$i]}" 2>/dev/null
    done
    for waited in $(seq 30); do
        local any=0
        for i in "${!pids[@]}"; do alive "${pids[$i]}" && any=1; done
        [ $any = 0 ] && break
        sleep 0.1
    done
    for i in "${!pids[@]}"; do
        alive "${pids[$i]}" && kill -KILL "${pids[$i]}" 2>/dev/null
        wait "${pids[$i]}" 2>/dev/null
    done
}
# Interrupted, it says so in one line with the place of what the run left.
stopped() {  # SIGNAL STATUS
    stop_all
    echo "live_match.sh: stopped by $1; the run folder: $out" >&2
    exit "$2"
}
trap 'stopped SIGINT 130' INT
trap 'stopped SIGTERM 143' TERM
echo "run folder: $out"

fail() {
    echo "live_match.sh: $*; the run folder: $out" >&2
    stop_all
    exit 1
}

start=$SECONDS
timed_out() { [ $((SECONDS - start)) -ge "$timeout" ]; }

# Waits until FILE has a line matching PATTERN; false when process PID ends first or the
# time-out comes.
wait_for_line() {  # FILE PATTERN PID
    until grep -q "$2" "$1" 2>/dev/null; do
        alive "$3" || return 1
        timed_out && return 1
        sleep 0.05
    done
}

# Waits until the UDP port is bound (the server writes its output in blocks, so it cannot be
# watched for a line); false when process PID ends first or the time-out comes.
wait_for_port() {  # PORT PID
    local hex
    hex=$(printf ':%04X ' "$1")
    [ -r /proc/net/udp ] || { sleep 1; alive "$2"; return; }
    until grep -q "$hex" /proc/net/udp /proc/net/udp6 2>/dev/null; do
        alive "$2" || return 1
        timed_out && return 1
        sleep 0.05
    done
}

# The shared peer server unpacks itself on its first run: runs started at once (parallel
# tests) take turns for that first start, which only prints the version.
if command -v flock >/dev/null 2>&1; then
    (cd "$out" && flock 9 && RCSS_CONF_DIR="$out/conf" "$server" --version >/dev/null 2>&1) \
        9>"${TMPDIR:-/tmp}/live_match.rcssserver.lock"
fi

# The server, on three free ports; again on others when one was taken meanwhile.
server_pid=
for attempt in 1 2 3 4 5; do
    read -r player_port trainer_port coach_port <<<"$("$build/kestro_live_team" --free-ports 3)"
    [ -n "${coach_port:-}" ] || fail "no free ports"
    (cd "$out" && exec env RCSS_CONF_DIR="$out/conf" "$server" \
        server::port="$player_port" server::coach_port="$trainer_port" \
        server::olcoach_port="$coach_port" server::synch_mode="$synch" \
        server::auto_mode=true server::kick_off_wait=60 server::connect_wait=300 \
        server::game_over_wait=1 server::fullstate_l=true server::fullstate_r=true \
        server::half_time="$half_time" server::penalty_shoot_outs=false \
        server::game_logging=true server::game_log_dir="$out" server::game_log_fixed=true \
        server::game_log_fixed_name=match server::game_log_dated=false \
        server::game_log_compression=0 server::text_logging=true server::text_log_dir="$out" \
        server::text_log_fixed=true server::text_log_fixed_name=match \
        server::text_log_dated=false server::text_log_compression=0 \
        server::keepaway_logging=false player::random_seed="$seed" \
        "${server_args[@]}") >"$out/server.out" 2>"$out/server.err" &
    server_pid=$!
    started server "$server_pid"
    wait_for_port "$player_port" "$server_pid" && break
    alive "$server_pid" && fail "the server did not start"
    wait "$server_pid" 2>/dev/null
    grep -q "Error initializing sockets" "$out/server.err" || fail "the server failed"
done
alive "$server_pid" || fail "no free ports for the server"

start_team() {  # NAME STYLE
    local listen=(--messages off)
    [ "$messages" = on ] && listen=(--messages on --hear-log "$out/heard-$1.jsonl"
        --heard-lines "$out/heard-$1.lines")
    "$build/kestro_live_team" --team "$1" --port "$player_port" --style "$2" --seed "$seed" \
        "${listen[@]}" >"$out/team-$1.out" 2>"$out/team-$1.err" &
    started "team-$1" $!
    wait_for_line "$out/team-$1.out" "11 players connected" $! || fail "team $1 did not connect"
}
start_coach() {  # NAME
    # The server's own protocol: below 13 the coach would not hear stamina_capacity.
    local tell=()
    [ "$messages" = on ] && tell=(--tell_fitness on)
    "$build/kestro_coach" -t "$1" -p "$coach_port" -v 19 --match_record "$out/coach-$1.jsonl" \
        --fitness_log "$out/coach-$1.fitness.csv" "${tell[@]}" "${coach_args[@]}" \
        >"$out/coach-$1.out" 2>"$out/coach-$1.err" &
    started "coach-$1" $!
}

# A coach is admitted only once a player of its team is there; the kick-off waits for the
# coaches' views (kick_off_wait) once both teams are complete.
start_team "$ours" "$style"
start_coach "$ours"
start_team "$theirs" "$opponent_style"
[ "$coach" = both ] && start_coach "$theirs"

# The cycle our coach's fitness log has reached (its last whole line); -1 before its first view.
coach_cycle() {
    local last
    last=$(tail -c 2000 "$out/coach-$ours.fitness.csv" 2>/dev/null |
        awk -F, 'NF == 9 && $1 ~ /^[0-9]+$/ { c = $1 } END { print (c == "" ? -1 : c) }')
    echo "$last"
}
# Whether the next kill's moment has come.
kill_due() {  # MOMENT
    case $1 in
        admitted) grep -q "recv (ok eye on)" "$out/coach-$ours.out" 2>/dev/null ;;
        change)
            [ "$(grep -c ": change to type" "$out/coach-$ours.out" 2>/dev/null)" -gt "$changes_seen" ]
            ;;
        cycle:*) [ "$(coach_cycle)" -ge "${1#cycle:}" ] ;;
        *) fail "unknown --kill_coach moment $1" ;;
    esac
}
# The keeper's child is the coach itself; the keeper starts it again.
kill_coach() {  # MOMENT
    local keeper child
    keeper=$(awk -v n="coach-$ours" '$1 == n { print $2 }' "$out/pids")
    child=$(cat "/proc/$keeper/task/$keeper/children" 2>/dev/null | awk '{ print $1 }')
    [ -n "$child" ] || return 1
    kill -KILL "$child" 2>/dev/null || return 1
    echo "$1 $(coach_cycle)" >>"$out/kills"
}
: >"$out/kills"
changes_seen=0
while alive "$server_pid"; do
    timed_out && fail "the match took more than $timeout seconds"
    if [ ${#kill_points[@]} -gt 0 ] && kill_due "${kill_points[0]}" && kill_coach "${kill_points[0]}"; then
        kill_points=("${kill_points[@]:1}")
        changes_seen=$(grep -c ": change to type" "$out/coach-$ours.out" 2>/dev/null)
        continue
    fi
    sleep 0.05
done
wait "$server_pid" 2>/dev/null
# The players and coaches leave by themselves at time over.
for waited in $(seq 50); do
    any=0
    for pid in "${pids[@]}"; do alive "$pid" && any=1; done
    [ $any = 0 ] && break
    sleep 0.1
done
stop_all
grep -q "Game Over" "$out/server.out" "$out/server.err" || fail "the match did not end"

mode=synchronous
[ "$synch" = true ] || mode=real-time
coached=$ours
[ "$coach" = both ] && coached="$ours and $theirs"
echo "== live match, seed $seed, half_time $half_time, $mode: $ours ($style) vs" \
    "$theirs ($opponent_style), coached: $coached; $((SECONDS - start)) s"
[ "$messages" = on ] && echo "messages on: $(tail -1 "$out/team-$ours.out")"
if [ -x "$build/kestro_live_figures" ]; then
    "$build/kestro_live_figures" "$out" --team "$ours"
fi
echo "run folder: $out"
exit 0
