#!/usr/bin/env bash
# The sanitizer stages of the test command (scripts/test.sh runs them after the
# three architectures):
#
#   asan  the native tree built with clang, AddressSanitizer (its leak check
#         included) and UndefinedBehaviorSanitizer into build/asan; runs every
#         ctest test there except those labelled no-sanitizer;
#   tsan  the tests labelled tsan built with gcc and ThreadSanitizer into
#         build/tsan, and run there (when no test carries the label, the stage
#         has nothing to do);
#   fuzz  every fuzz target for QUESSA_FUZZ_SECONDS seconds (default 30) from
#         the committed corpora, through scripts/fuzz.sh (build/fuzz).
#
# Every sanitizer stops at its first report, so a report fails its test. Prints
# one line per stage and writes them to <build root>/sanitizers.summary as
# "stage|status|passed|failed" for scripts/test.sh; exits non-zero when any
# stage failed.
#
# Environment: QUESSA_SANITIZER_STAGES (default "asan tsan fuzz"),
# QUESSA_FUZZ_SECONDS, QUESSA_BUILD_ROOT (default build/).
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source "$root/scripts/lib/common.sh"
quessa_bootstrap_once "$root" || { echo "bootstrap failed"; exit 1; }

build_root=${QUESSA_BUILD_ROOT:-$root/build}
stages=(${QUESSA_SANITIZER_STAGES-asan tsan fuzz})
fuzz_seconds=${QUESSA_FUZZ_SECONDS:-30}
jobs=$(nproc)
summary=$build_root/sanitizers.summary
mkdir -p "$build_root"
: >"$summary"
overall=0

declare -A status passed failed seconds

# configure <dir> <cmake options...>
configure() {
    local dir=$1
    shift
    mkdir -p "$dir"
    if ! cmake -S "$root" -B "$dir" "$@" >"$dir/configure.log" 2>&1; then
        tail -30 "$dir/configure.log"
        return 1
    fi
}

# The stage's passed and failed counts from ctest's closing line.
count_tests() {
    local p f
    read -r p f < <(quessa_ctest_counts "$1")
    passed[$2]=$p
    failed[$2]=$f
}

# Reports name the source line; the sanitizers find the symbolizer here.
symbolizer=$(command -v llvm-symbolizer-14 || command -v llvm-symbolizer || true)
export ASAN_SYMBOLIZER_PATH=$symbolizer
export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

# AddressSanitizer and UndefinedBehaviorSanitizer with clang. The plug-in
# libraries are linked with -Wl,--no-undefined, so they link the shared
# sanitizer runtime (-shared-libsan) and find it through their run path. The
# vptr and function checks stay off: the plug-in libraries are built without
# run-time type information (they link no C++ runtime), which both checks need.
run_asan() {
    local dir=$build_root/asan log rt flags link
    rt=$(dirname "$(clang -print-file-name=libclang_rt.asan-x86_64.so)")
    flags="-fsanitize=address,undefined -fno-sanitize=vptr,function -fno-sanitize-recover=all"
    flags="$flags -fno-omit-frame-pointer"
    link="-fsanitize=address,undefined -shared-libsan -Wl,-rpath,$rt"
    echo "==> asan: configure and build (clang, AddressSanitizer, UndefinedBehaviorSanitizer)"
    configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
        -DCMAKE_EXE_LINKER_FLAGS="$link" -DCMAKE_SHARED_LINKER_FLAGS="$link" \
        -DCMAKE_MODULE_LINKER_FLAGS="$link" \
        -DQUESSA_BUILD_BENCH=OFF || { status[asan]="configure failed"; return 1; }
    if ! cmake --build "$dir" -j "$jobs" >"$dir/build.log" 2>&1; then
        grep -E "error|Error" -A3 "$dir/build.log" | head -60
        status[asan]="build failed"
        return 1
    fi
    echo "==> asan: test"
    log=$dir/ctest.log
    (cd "$dir" && ctest --output-on-failure -j "$jobs" -LE no-sanitizer) >"$log" 2>&1
    local rc=$?
    count_tests "$log" asan
    grep -E "^[0-9]+% tests" "$log" | tail -1
    if [ $rc != 0 ] || [ "${passed[asan]}" = 0 ]; then
        grep -E "\*\*\*Failed|Failed|ERROR: |runtime error|SUMMARY" "$log" | head -40
        status[asan]="tests failed"
        return 1
    fi
    status[asan]="ok"
}

# ThreadSanitizer with gcc (clang 14's runtime crashes loading a library linked
# against its shared runtime). Only the directories whose tests carry the label
# tsan are built: their targets and what these link.
run_tsan() {
    local dir=$build_root/tsan log flags="-fsanitize=thread" link="-fsanitize=thread"
    echo "==> tsan: configure and build (gcc, ThreadSanitizer)"
    configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
        -DCMAKE_EXE_LINKER_FLAGS="$link" -DCMAKE_SHARED_LINKER_FLAGS="$link" \
        -DCMAKE_MODULE_LINKER_FLAGS="$link" \
        -DQUESSA_BUILD_BENCH=OFF -DQUESSA_FUZZ_REPLAY=OFF ||
        { status[tsan]="configure failed"; return 1; }
    local labelled=()
    while IFS= read -r testfile; do
        labelled+=("$(dirname "$testfile")")
    done < <(grep -rlE --include="*.cmake" 'LABELS ("([^"]*;)?tsan[;"]|[[]=*[[]([^]]*;)?tsan[];])|LABELS;tsan[];]' "$dir")
    if [ ${#labelled[@]} -eq 0 ]; then
        echo "tsan: no tests labelled tsan"
        passed[tsan]=0
        failed[tsan]=0
        status[tsan]="ok (no tests)"
        return 0
    fi
    : >"$dir/build.log"
    for sub in $(printf '%s\n' "${labelled[@]}" | sort -u); do
        if ! make -C "$sub" -j "$jobs" all >>"$dir/build.log" 2>&1; then
            grep -E "error|Error" -A3 "$dir/build.log" | head -60
            status[tsan]="build failed"
            return 1
        fi
    done
    echo "==> tsan: test"
    log=$dir/ctest.log
    (cd "$dir" && ctest --output-on-failure -j "$jobs" -L tsan --no-tests=ignore) >"$log" 2>&1
    local rc=$?
    count_tests "$log" tsan
    grep -E "^[0-9]+% tests|No tests were found" "$log" | tail -1
    if [ $rc != 0 ]; then
        grep -E "\*\*\*Failed|Failed|WARNING: ThreadSanitizer|SUMMARY" "$log" | head -40
        status[tsan]="tests failed"
        return 1
    fi
    status[tsan]="ok"
}

# The fuzz targets, briefly: one line per target from scripts/fuzz.sh.
run_fuzz() {
    local log=$build_root/fuzz-stage.log rc
    echo "==> fuzz: every target for ${fuzz_seconds}s"
    QUESSA_FUZZ_BUILD=$build_root/fuzz "$root/scripts/fuzz.sh" "$fuzz_seconds" >"$log" 2>&1
    rc=$?
    sed -n '/=== Quessa fuzzing ===/,$p' "$log" | grep -E "^  " || tail -30 "$log"
    passed[fuzz]=$(grep -cE "^  fuzz_[a-z0-9_]+ +ok:" "$log")
    failed[fuzz]=$(grep -cE "^  fuzz_[a-z0-9_]+ +FAILED" "$log")
    if [ $rc != 0 ] || [ "${passed[fuzz]}" = 0 ]; then
        grep -E "ERROR|invariant|SUMMARY" "$log" | head -20
        status[fuzz]="fuzzing failed"
        return 1
    fi
    status[fuzz]="ok"
}

for stage in "${stages[@]}"; do
    passed[$stage]=0
    failed[$stage]=0
    started=$(date +%s)
    case $stage in
        asan) run_asan ;;
        tsan) run_tsan ;;
        fuzz) run_fuzz ;;
        *) echo "unknown sanitizer stage: $stage"; status[$stage]="unknown stage"; false ;;
    esac || overall=1
    seconds[$stage]=$(($(date +%s) - started))
    echo "$stage|${status[$stage]:-failed}|${passed[$stage]}|${failed[$stage]}|${seconds[$stage]}" \
        >>"$summary"
done

echo
echo "==================== Quessa sanitizer stages ===================="
for stage in "${stages[@]}"; do
    printf "  %-5s %-20s %4d passed, %d failed  (%dm%02ds)\n" "$stage" "${status[$stage]:-failed}" \
        "${passed[$stage]}" "${failed[$stage]}" $((seconds[$stage] / 60)) $((seconds[$stage] % 60))
done
echo "================================================================="
exit $overall
