#!/usr/bin/env bash
# Runs Steinberg's VST 3 validator (in the shared tools beside the project) on the bundle.
# Usage: vst3_validator_test.sh VALIDATOR_DIR ARCH BUNDLE normal|extended
# Passes when the validator exits 0 and reports tests passed and none failed; exits 77
# (skipped) when the validator is absent.
set -u
dir=$1 arch=$2 bundle=$3 suite=$4
if [ ! -x "$dir/run.sh" ]; then
    echo "the VST 3 validator is not in $dir (shared tools absent): skipped"
    exit 77
fi
extra=()
[ "$suite" = extended ] && extra=(-e)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$dir/run.sh" "$arch" "$bundle" "${extra[@]}" >"$log" 2>&1
rc=$?
result=$(grep -E '^Result: [0-9]+ tests passed, [0-9]+ tests failed' "$log" | tail -1)
echo "$arch $suite: ${result:-no result line}"
if [ $rc -ne 0 ] || ! [[ "$result" =~ ^Result:\ [1-9][0-9]*\ tests\ passed,\ 0\ tests\ failed ]]; then
    echo "FAIL: the validator exited with $rc; its output:"
    cat "$log"
    exit 1
fi
