#!/usr/bin/env bash
# Sets up the machine, builds Quessa for x86-64, arm64 and armhf, and runs
# every test of each build (the ARM test binaries under qemu-user); then the
# sanitizer stages of scripts/test-sanitizers.sh (AddressSanitizer and
# UndefinedBehaviorSanitizer, ThreadSanitizer, brief fuzzing) on the native
# tree. Ends with one summary; exits non-zero when any architecture or
# sanitizer stage fails, when an ARM test binary did not really run on its
# emulated processor, or when a project file is not formatted.
#
# Environment: QUESSA_ARCHS (default "x86_64 arm64 armhf"),
# QUESSA_SANITIZER_STAGES (default "asan tsan fuzz"; empty skips them),
# QUESSA_FUZZ_SECONDS (default 30 per fuzz target), QUESSA_BUILD_ROOT.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source "$root/scripts/lib/common.sh"
quessa_bootstrap_once "$root" || { echo "bootstrap failed"; exit 1; }

jobs=$(nproc)
build_root=${QUESSA_BUILD_ROOT:-$root/build}
archs=(${QUESSA_ARCHS:-x86_64 arm64 armhf})
start=$(date +%s)

declare -A status passed failed
total_passed=0
total_failed=0
overall=0

run_arch() {
    local arch=$1 dir=$build_root/$arch log
    local toolchain=()
    case $arch in
        arm64) toolchain=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-arm64.cmake") ;;
        armhf) toolchain=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-armhf.cmake") ;;
    esac
    log=$dir/ctest.log
    mkdir -p "$dir"
    echo "==> $arch: configure and build"
    if ! cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release "${toolchain[@]}" >"$dir/configure.log" 2>&1; then
        cat "$dir/configure.log"
        status[$arch]="configure failed"
        return 1
    fi
    if ! cmake --build "$dir" -j "$jobs" >"$dir/build.log" 2>&1; then
        grep -E "error|Error" -A3 "$dir/build.log" | head -60
        status[$arch]="build failed"
        return 1
    fi
    echo "==> $arch: test"
    (cd "$dir" && ctest --output-on-failure -j "$jobs" -V) >"$log" 2>&1
    local rc=$?
    grep -E "tests passed|tests failed|^[0-9]+% tests" "$log" | tail -1
    local p f
    read -r p f < <(quessa_ctest_counts "$log")
    passed[$arch]=$p
    failed[$arch]=$f
    if [ "$rc" != 0 ] || [ $((p + f)) = 0 ]; then
        grep -E "\*\*\*Failed|Failed|FAILED" "$log" | head -40
        status[$arch]="tests failed"
        return 1
    fi
    # Every build must prove where its tests ran.
    local want
    case $arch in
        x86_64) want="built=x86_64 machine=x86_64" ;;
        arm64) want="built=arm64 machine=aarch64" ;;
        armhf) want="built=armhf machine=armv7" ;;
    esac
    if ! grep -q "QUESSA_ARCH_PROBE $want" "$log"; then
        echo "$arch: the architecture probe did not report '$want'"
        status[$arch]="not run on its architecture"
        return 1
    fi
    status[$arch]="ok"
    return 0
}

for arch in "${archs[@]}"; do
    passed[$arch]=0
    failed[$arch]=0
    if ! run_arch "$arch"; then
        overall=1
    fi
    total_passed=$((total_passed + passed[$arch]))
    total_failed=$((total_failed + failed[$arch]))
done

# The sanitizer stages write one line each: stage|status|passed|failed|seconds.
sanitizer_lines=()
if [ -n "${QUESSA_SANITIZER_STAGES-asan tsan fuzz}" ]; then
    if ! QUESSA_BUILD_ROOT=$build_root "$root/scripts/test-sanitizers.sh"; then
        overall=1
    fi
    if [ -f "$build_root/sanitizers.summary" ]; then
        mapfile -t sanitizer_lines <"$build_root/sanitizers.summary"
    fi
    if [ ${#sanitizer_lines[@]} -eq 0 ]; then
        sanitizer_lines=("sanitizers|did not run|0|1|0")
        overall=1
    fi
    for line in "${sanitizer_lines[@]}"; do
        IFS='|' read -r _ _ stage_passed stage_failed _ <<<"$line"
        total_passed=$((total_passed + stage_passed))
        total_failed=$((total_failed + stage_failed))
    done
fi

format_status="ok"
if ! "$root/scripts/check-format.sh"; then
    format_status="files not formatted"
    overall=1
fi

elapsed=$(( $(date +%s) - start ))
echo
echo "==================== Quessa test summary ===================="
for arch in "${archs[@]}"; do
    printf "  %-7s %-28s %4d passed, %d failed\n" "$arch" "${status[$arch]:-not run}" \
        "${passed[$arch]}" "${failed[$arch]}"
done
for line in "${sanitizer_lines[@]}"; do
    IFS='|' read -r stage stage_status stage_passed stage_failed stage_seconds <<<"$line"
    printf "  %-7s %-28s %4d passed, %d failed (%dm%02ds)\n" "$stage" "$stage_status" \
        "$stage_passed" "$stage_failed" $((stage_seconds / 60)) $((stage_seconds % 60))
done
printf "  %-7s %s\n" "format" "$format_status"
printf "  time    %dm%02ds\n" $((elapsed / 60)) $((elapsed % 60))
echo "============================================================="
echo "$total_passed passed, $total_failed failed"
exit $overall
