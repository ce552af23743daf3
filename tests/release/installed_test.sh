#!/usr/bin/env bash
# Hosts of each format load the plug-ins install.sh put into a user's folders.
#
# Usage: installed_test.sh install HOME ARCHIVE      unpacks ARCHIVE and installs it into HOME
#        installed_test.sh CHECK HOME TOOL           one host on what HOME holds:
#   lv2ls           TOOL lv2ls: with LV2_PATH=HOME/.lv2 it lists the plug-in's URI
#   vst3_validator  TOOL the validator's folder (run.sh): no failure on HOME/.vst3/Quessa.vst3
#   clap_info       TOOL clap-info's folder (run.sh): loads HOME/.clap/quessa.clap, its id and
#                   parameters
#   vst2            TOOL quessa-render: loads HOME/.vst/quessa.so and lists its parameters
#                   and programs
# A check whose tool is absent is skipped, saying so (exit status 77).
set -euo pipefail
export LC_ALL=C

check=$1 home=$2 tool=${3:-}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
skip() {
    echo "$*: skipped"
    exit 77
}
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# run COMMAND...: runs it with its output in $log, failing with that output when it fails.
run() {
    "$@" >"$log" 2>&1 || { cat "$log" >&2; fail "$* exited with $?"; }
}
# expect TEXT...: $log contains each TEXT.
expect() {
    for text in "$@"; do
        grep -qF -- "$text" "$log" || { cat "$log" >&2; fail "the output does not contain '$text'"; }
    done
}

case $check in
install)
    rm -rf "$home" "$home.archive"
    mkdir -p "$home" "$home.archive"
    tar -xf "$tool" -C "$home.archive"
    env -i HOME="$home" PATH=/usr/bin:/bin sh "$home.archive"/*/install.sh
    ;;
lv2ls)
    [ -n "$tool" ] || skip "lv2ls (lilv-utils) is not installed"
    run env LV2_PATH="$home/.lv2" "$tool"
    expect urn:orvenna:quessa
    echo "lv2ls with LV2_PATH=$home/.lv2: $(tr '\n' ' ' <"$log")"
    ;;
vst3_validator)
    [ -x "$tool/run.sh" ] || skip "the VST 3 validator is not in $tool (shared tools absent)"
    run "$tool/run.sh" x86_64 "$home/.vst3/Quessa.vst3"
    result=$(grep -E '^Result: [0-9]+ tests passed, [0-9]+ tests failed' "$log" | tail -1)
    [[ "$result" =~ ^Result:\ [1-9][0-9]*\ tests\ passed,\ 0\ tests\ failed ]] ||
        { cat "$log" >&2; fail "the validator says '${result:-nothing}'"; }
    echo "$home/.vst3/Quessa.vst3: $result"
    ;;
clap_info)
    [ -x "$tool/run.sh" ] || skip "clap-info is not in $tool (shared tools absent)"
    run "$tool/run.sh" x86_64 "$home/.clap/quessa.clap"
    expect '"id" : "com.orvenna.quessa"' '"param-info"' '"input-ports"'
    echo "$home/.clap/quessa.clap: clap-info loads com.orvenna.quessa"
    ;;
vst2)
    [ -n "$tool" ] || skip "quessa-render is not built (QUESSA_BUILD_TOOLS off)"
    run "$tool" --plugin "$home/.vst/quessa.so" --list
    expect "Quessa by Orvenna (quessa.so)" "2 in / 2 out" "Threshold" "Vocal Ess"
    echo "$home/.vst/quessa.so: $(head -1 "$log")"
    ;;
*)
    fail "unknown check $check"
    ;;
esac
