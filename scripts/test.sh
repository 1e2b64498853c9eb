#!/usr/bin/env bash
# The whole check, as CI runs it: installs what is missing, checks include directions and
# formatting, then builds and tests three configurations:
#   normal       RelWithDebInfo, warnings are errors, every test;
#   asan         Debug with AddressSanitizer + UndefinedBehaviorSanitizer, every test;
#   tsan         ThreadSanitizer, only the server's tests (the server is the one part with threads).
# It prints how long each stage took. NINELINES_JOBS sets the number of parallel jobs
# (default: every core).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export NINELINES_JOBS="${NINELINES_JOBS:-$(nproc 2>/dev/null || echo 2)}"
jobs="$NINELINES_JOBS"
logs="$root/build/test-logs"

timings=()
total_start=$SECONDS

print_timings() {
    local status=$?
    if [ ${#timings[@]} -gt 0 ]; then
        echo "== stage timings"
        printf '  %s\n' "${timings[@]}"
        printf '  %-28s %s\n' "total" "$(duration $((SECONDS - total_start)))"
    fi
    if [ $status -ne 0 ]; then
        echo "test.sh: FAILED (status $status)" >&2
    fi
}
trap print_timings EXIT

duration() {
    printf '%dm%02ds' $(($1 / 60)) $(($1 % 60))
}

# stage NAME COMMAND...: runs one step and records how long it took. The step runs where
# `set -e` does not reach, so each function below joins its commands with &&.
stage() {
    local name="$1"
    shift
    echo "== $name"
    local start=$SECONDS status=0
    "$@" || status=$?
    local took=$((SECONDS - start))
    if [ $status -ne 0 ]; then
        name="$name: FAILED"
    fi
    timings+=("$(printf '%-28s %s' "$name" "$(duration $took)")")
    echo "-- $name: $(duration $took)"
    return $status
}

# run_ctest DIR LOG [ctest options...]: every test of DIR's build, its output also in LOG.
run_ctest() {
    local dir="$1" log="$2"
    shift 2
    mkdir -p "$logs" && (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@") 2>&1 | tee "$log"
}

# require_ran LOG TEST: fails when TEST was skipped (the machine lacks what it needs).
require_ran() {
    if grep -q "$2 (Skipped)" "$1"; then
        echo "test.sh: $2 was skipped; scripts/setup.sh (as root) prepares the machine for it" >&2
        return 1
    fi
}

normal_tests() {
    run_ctest "$root/build/normal" "$logs/normal.txt" &&
        require_ran "$logs/normal.txt" FormatTest.TextsIgnoreTheCLocale
}

asan_tests() {
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        run_ctest "$root/build/asan" "$logs/asan.txt"
}

tsan_build() {
    cmake -S "$root" -B "$root/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNINELINES_TSAN=ON \
        -DNINELINES_BENCH=OFF >/dev/null &&
        cmake --build "$root/build/tsan" -j "$jobs" --target server_tests
}

tsan_tests() {
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan-suppressions.txt" \
        run_ctest "$root/build/tsan" "$logs/tsan.txt" -L '^server$'
}

stage "set-up" "$root/scripts/setup.sh"
stage "include directions" "$root/scripts/check-layers.sh"
stage "format" "$root/scripts/check-format.sh"

stage "normal build (-Werror)" "$root/scripts/build.sh" "$root/build/normal" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DNINELINES_WERROR=ON
stage "normal tests" normal_tests

stage "asan build" "$root/scripts/build.sh" "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DNINELINES_SANITIZE=ON \
    -DNINELINES_BENCH=OFF
stage "asan tests" asan_tests

stage "tsan build (server_tests)" tsan_build
stage "tsan tests (server)" tsan_tests
