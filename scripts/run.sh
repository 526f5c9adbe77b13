#!/usr/bin/env bash
# The coach's main job, from a fresh machine: installs what is missing, builds, then plays a
# whole recorded real match to the coach through the scripted server kestro_replay, faster
# than real time, and shows what the coach does. Ends with the coach's " coach: finished."
# line and the scripted server's summary of the commands it received.
#   scripts/run.sh [recording] [kestro_coach options...]
set -euo pipefail
cd "$(dirname "$0")/.."

recording=${1:-tests/data/match-v9.4-synch.cap}
shift || true

bash scripts/setup.sh
echo "== building into build/ (the first build takes a few minutes)"
bash scripts/build.sh build

work=$(mktemp -d)
replay_pid=
cleanup() {
    if [ -n "$replay_pid" ]; then kill "$replay_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# A synchronous recording waits for the coach's (done) after every (think), so it runs as fast
# as the coach answers; the speed only shortens the recorded pauses between the rest.
./build/kestro_replay play "$recording" --port 0 --port-file "$work/port" --speed 1000 \
    >"$work/replay.out" 2>"$work/replay.err" &
replay_pid=$!
for _ in $(seq 100); do
    [ -s "$work/port" ] && break
    sleep 0.1
done
if [ ! -s "$work/port" ]; then
    echo "kestro_replay did not start:" >&2
    cat "$work/replay.err" >&2
    exit 1
fi
port=$(cat "$work/port")

# The recorded coach coached team ALPHA; the scripted server admits only that team's coach.
echo "== kestro_replay plays $recording on port $port; the coach of ALPHA joins"
# The recorded players say a malformed message on purpose every now and then; the coach
# reports each one it cannot decode. Those reports are counted here instead of shown.
set +e
./build/kestro_coach --team_name ALPHA --port "$port" --use_team_graphic on "$@" 2>&1 |
    awk '/MessageParser::parse\(\)/ { hidden++; next }
         / coach: finished\.$/ && hidden > 0 {
             printf "   (%d reports of player say messages the coach could not decode left out)\n", hidden
         }
         { print; fflush() }'
coach_status=${PIPESTATUS[0]}
set -e

replay_status=0
wait "$replay_pid" || replay_status=$?
replay_pid=
echo "== kestro_replay summary"
grep -v -e "listening on port" -e "admitted the coach at" "$work/replay.out" || true
cat "$work/replay.err" >&2
if [ "$coach_status" -ne 0 ] || [ "$replay_status" -ne 0 ]; then
    echo "== kestro_coach exited with $coach_status, kestro_replay with $replay_status" >&2
    exit 1
fi
