#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and UndefinedBehavior-
# Sanitizer on), cuts their seed corpora out of the recordings in tests/data/, and runs every
# target for a bounded time, as many at once as there are cores.
#   scripts/fuzz.sh [seconds per target] [target...]
# Fails when any target reports a crash, a leak, a time-out or a sanitizer finding; the input
# that caused it is kept in build-fuzz/artifacts/ and the target's log in build-fuzz/logs/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
shift || true

# Also clang and its runtime libraries (libFuzzer and the sanitizers).
bash scripts/setup.sh clang libclang-rt-14-dev

dir=build-fuzz
start=$(date +%s)
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DVESK_FUZZ=ON -DVESK_BUILD_TESTS=OFF -DVESK_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" --target vesk_fuzz_all -j "$(nproc)"
shopt -s nullglob
inputs=(doc/*.conf doc/*.xpm)
shopt -u nullglob
"$dir/fuzz/make_corpus" tests/data fuzz/corpus "${inputs[@]}"
echo "fuzz: targets built and seeded in $(($(date +%s) - start)) s"

if [ $# -gt 0 ]; then
    targets=("$@")
else
    mapfile -t targets < <(cd fuzz && ls -1 *_fuzzer.cpp | sed 's/\.cpp$//')
fi

mkdir -p "$dir/artifacts" "$dir/logs"
export FUZZ_DIR=$dir FUZZ_SECONDS=$seconds
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# One target: a fresh working corpus (new inputs go there), then the generated seeds (only
# read) and the dictionary when the target has them.
run_target() {
    local t=$1
    local work="$FUZZ_DIR/work/$t"
    local dict=() seeds=()
    rm -rf "$work"
    mkdir -p "$work"
    [ -f "fuzz/corpus/$t.dict" ] && dict=(-dict="fuzz/corpus/$t.dict")
    [ -d "fuzz/corpus/$t" ] && seeds=("fuzz/corpus/$t")
    rm -f "$FUZZ_DIR/logs/$t.failed"
    if "$FUZZ_DIR/fuzz/$t" -max_total_time="$FUZZ_SECONDS" -timeout=20 -rss_limit_mb=2560 \
        -print_final_stats=1 -artifact_prefix="$FUZZ_DIR/artifacts/$t-" "${dict[@]}" \
        "$work" "${seeds[@]}" >"$FUZZ_DIR/logs/$t.log" 2>&1; then
        echo "fuzz: $t passed: $(grep -m1 'stat::number_of_executed_units' \
            "$FUZZ_DIR/logs/$t.log" | awk '{print $2}') executions in $FUZZ_SECONDS s"
    else
        touch "$FUZZ_DIR/logs/$t.failed"
        echo "fuzz: $t FAILED; the end of its log ($FUZZ_DIR/logs/$t.log):"
        tail -n 60 "$FUZZ_DIR/logs/$t.log"
    fi
}
export -f run_target

start=$(date +%s)
printf '%s\n' "${targets[@]}" | xargs -P "$(nproc)" -I{} bash -c 'run_target "$1"' _ {}

failed=0
for t in "${targets[@]}"; do
    [ -f "$dir/logs/$t.log" ] && [ ! -f "$dir/logs/$t.failed" ] || failed=$((failed + 1))
done
echo "fuzz: ran ${#targets[@]} targets for $seconds s each in $(($(date +%s) - start)) s"
echo "fuzz: $((${#targets[@]} - failed)) passed, $failed failed"
[ $failed -eq 0 ]
