#!/usr/bin/env bash
# Runs Tracktion's pluginval (a JUCE host; in the shared tools beside the project, x86-64) on
# a VST 3 or LV2 bundle at strictness 10: once in its default order, or twice in random order
# for each seed of a range, as plug-in makers run it in their CI.
# Usage: pluginval_test.sh PLUGINVAL_DIR BUNDLE default
#        pluginval_test.sh PLUGINVAL_DIR BUNDLE seeds FIRST LAST [HOST_FAULT]
# HOST_FAULT: a failure line the host itself causes (see the caller); a seed that fails with
# that line and nothing else is counted apart, any other failure fails the test. Exits 77
# (skipped) when pluginval is absent.
set -u
dir=$1 bundle=$2 mode=$3
if [ ! -x "$dir/run.sh" ]; then
    echo "pluginval is not in $dir (shared tools absent): skipped"
    exit 77
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# run_once SEED-OPTIONS...: 0 when pluginval passes, 1 on a failure of the plug-in, 2 on the
# host's own.
run_once() {
    "$dir/run.sh" "$bundle" --strictness-level 10 "$@" >"$log" 2>&1
    local rc=$?
    if [ $rc -eq 0 ] && tail -1 "$log" | grep -q SUCCESS; then
        return 0
    fi
    if [ -n "${host_fault:-}" ] && grep -q '^!!!' "$log" &&
        ! grep '^!!!' "$log" | grep -qv -- "$host_fault"; then
        return 2
    fi
    echo "FAIL ($*): pluginval exited with $rc"
    grep -E '^!!!|FAILED' "$log" | head -20
    tail -20 "$log"
    return 1
}

case $mode in
default)
    run_once || exit 1
    echo "strictness 10, default order: passed"
    ;;
seeds)
    first=$4 last=$5 host_fault=${6:-}
    failed=0 host=0
    for seed in $(seq "$first" "$last"); do
        run_once --repeat 2 --randomise --random-seed "$seed"
        case $? in
        0) ;;
        2) host=$((host + 1)); echo "seed $seed: $(grep -m1 '^!!!' "$log") (the host's)" ;;
        *) failed=$((failed + 1)); echo "seed $seed failed" ;;
        esac
    done
    echo "seeds $first to $last, twice in random order: $failed failed, $host with the host's own failure"
    [ $failed -eq 0 ] || exit 1
    ;;
*)
    echo "unknown mode $mode"
    exit 2
    ;;
esac
