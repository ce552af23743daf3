#!/usr/bin/env bash
# Coverage-guided fuzzing of the plug-in's host boundary.
#
#   scripts/fuzz.sh [seconds] [target...]
#
# Configures a separate clang build (build/fuzz) with libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer over all of the plug-in's code, builds the fuzz
# targets (by default all of them, as fuzz/CMakeLists.txt lists them) and runs
# each for the given time (default 60 s) starting from the committed seed
# corpus fuzz/corpus/<target>/ (and fuzz/regressions/<target>/).
# New inputs go to build/fuzz/corpus/<target>/, never into the repository;
# crash inputs land in build/fuzz/artifacts/<target>/. Exits non-zero when any
# target found a crash, a sanitizer report or a broken invariant.
#
# Environment: QUESSA_FUZZ_JOBS (parallel fuzzing jobs per target, default 1),
# QUESSA_FUZZ_BUILD (build directory, default build/fuzz).
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    read -r -a targets <<<"$(sed -nE 's/^set\(QUESSA_FUZZ_TARGETS (.*)\)$/\1/p' "$root/fuzz/CMakeLists.txt")"
fi
build=${QUESSA_FUZZ_BUILD:-$root/build/fuzz}
jobs=${QUESSA_FUZZ_JOBS:-1}

# The vptr and function checks stay off: the plug-in code is built without run-time type
# information (as it ships), which both checks need to tell its objects' types.
sanitize="-fsanitize=address,undefined -fno-sanitize=vptr,function -fsanitize=fuzzer-no-link"
sanitize="$sanitize -fno-sanitize-recover=all"
flags="$sanitize -fno-omit-frame-pointer -g -O1"

# The fuzzers need clang and its libFuzzer/sanitizer runtimes, which the
# three-architecture build does not.
source "$root/scripts/lib/common.sh"
QUESSA_NO_HOST_TESTS=1 quessa_bootstrap_once "$root" clang libclang-rt-14-dev || exit 1

echo "==> configure $build"
mkdir -p "$build"
if ! cmake -S "$root" -B "$build" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DQUESSA_BUILD_FUZZERS=ON -DQUESSA_BUILD_TESTS=OFF \
    -DQUESSA_BUILD_TOOLS=OFF -DQUESSA_BUILD_BENCH=OFF >"$build.configure.log" 2>&1; then
    cat "$build.configure.log"
    exit 1
fi
echo "==> build ${targets[*]}"
if ! cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >"$build.build.log" 2>&1; then
    grep -E "error" -A3 "$build.build.log" | head -60
    exit 1
fi

declare -A result
overall=0
for target in "${targets[@]}"; do
    corpus=$build/corpus/$target
    artifacts=$build/artifacts/$target/
    mkdir -p "$corpus" "$artifacts"
    seeds=()
    for dir in "$root/fuzz/corpus/$target" "$root/fuzz/regressions/$target"; do
        if [ -d "$dir" ]; then
            seeds+=("$dir")
        fi
    done
    log=$build/$target.log
    echo "==> $target: ${seconds}s"
    # -rss_limit_mb and -timeout catch runaway memory and hangs; ASan's leak
    # check runs after every input that allocated.
    (cd "$build" && "$build/fuzz/$target" "$corpus" "${seeds[@]}" \
        -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
        -jobs="$jobs" -workers="$jobs" \
        -artifact_prefix="$artifacts" -print_final_stats=1) >"$log" 2>&1
    rc=$?
    runs=$(grep -E "^stat::number_of_executed_units" "$log" | awk '{s += $2} END {print s + 0}')
    cov=$(grep -oE "cov: [0-9]+" "$log" | tail -1)
    if [ $rc -eq 0 ]; then
        result[$target]="ok: $runs runs, ${cov:-cov: ?}, corpus $(ls "$corpus" | wc -l) inputs"
    else
        overall=1
        result[$target]="FAILED (exit $rc): see $log and $artifacts"
        grep -E "ERROR|invariant|SUMMARY|^    #[0-9]+ " "$log" | head -30
    fi
done

echo
echo "==================== Quessa fuzzing ===================="
for target in "${targets[@]}"; do
    printf "  %-20s %s\n" "$target" "${result[$target]}"
done
echo "========================================================="
exit $overall
