#!/usr/bin/env bash
# The LV2 bundle as LV2's own tools see it.
# Usage: lv2_tools_test.sh validate BUNDLE WORK_DIR
#        lv2_tools_test.sh lilv     BUNDLE WORK_DIR
#        lv2_tools_test.sh apply    BUNDLE WORK_DIR RENDER VST_LIBRARY COMPARE
set -u
mode=$1 bundle=$2 work=$3
uri=urn:orvenna:quessa

fail() {
    echo "FAIL: $*"
    exit 1
}
need() {
    command -v "$1" >/dev/null || fail "$1 is not installed ($2; scripts/bootstrap.sh installs it)"
}

# A folder that holds nothing but the bundle, as LV2_PATH entries do.
rm -rf "$work"
mkdir -p "$work"/lv2 || exit 1
ln -s "$bundle" "$work"/lv2/quessa.lv2 || exit 1
export LV2_PATH="$work"/lv2

case $mode in
validate)
    # lv2_validate checks the files against the LV2 specifications' own data.
    need lv2_validate lv2-dev
    need sord_validate sordi
    lv2_validate "$bundle"/*.ttl >"$work"/validate.log 2>&1
    grep -v '^Skipping file' "$work"/validate.log
    grep -q '^Found 0 errors' "$work"/validate.log || fail "lv2_validate found errors"
    if grep -qi 'warn' "$work"/validate.log; then
        fail "lv2_validate warned"
    fi
    ;;
lilv)
    need lv2ls lilv-utils
    need lv2info lilv-utils
    [ "$(lv2ls)" = "$uri"$'\n'"$uri-mono" ] || fail "lv2ls lists '$(lv2ls)', not $uri and $uri-mono"
    [ "$(lv2ls -n)" = "Quessa"$'\n'"Quessa Mono" ] || fail "lv2ls -n names '$(lv2ls -n)'"
    lv2=http://lv2plug.in/ns/lv2core#
    # check_plugin URI NAME AUDIO_PORTS: lv2info's view of one plug-in of the bundle, whose
    # audio ports (AUDIO_PORTS of them, their symbols first in SYMBOLS) come before the ten
    # control inputs, the two meters and the latency.
    check_plugin() {
        local plugin=$1 name=$2 audio=$3
        lv2info "$plugin" >"$work"/info.txt 2>"$work"/info.err ||
            fail "lv2info $plugin failed: $(cat "$work"/info.err)"
        info=$(cat "$work"/info.txt)
        has() { grep -qF -- "$2" <<<"$1" || fail "lv2info $plugin ${3:-}: no '$2'"; }
        has "$info" "Name:              $name"
        has "$info" "Author:            Orvenna"
        has "$info" "Has latency:       yes, reported by port $((audio + 12))"
        has "$info" "Optional Features: http://lv2plug.in/ns/lv2core#hardRTCapable"
        for preset in "Default" "Vocal Ess" "Tight Hats" "Crash & Ride" "Harsh Overheads" \
            "Drum Bus Air" "Mix Bus"; do
            grep -qxP "\t {9}\Q$preset\E" "$work"/info.txt || fail "lv2info $plugin: no preset '$preset'"
        done
        # One block of lv2info's text per port.
        port() { awk -v n="$1" '$0 ~ "^\tPort " n ":$" {p = 1; next} /^\tPort [0-9]+:$/ {p = 0} p' \
            "$work"/info.txt; }
        for i in "${!SYMBOLS[@]}"; do
            has "$(port "$i")" "Symbol:      ${SYMBOLS[$i]}" "port $i"
        done
        local c=$audio # the first control input
        for i in 1 6 7; do
            has "$(port $((c + i)))" "http://lv2plug.in/ns/ext/port-props#logarithmic" "port $((c + i))"
        done
        has "$(port $c)" "Minimum:     -12.000000" "port $c"
        has "$(port $((c + 1)))" "Default:     5000.000000" "port $((c + 1))"
        has "$(port $((c + 4)))" "0 = \"Bell\"" "port $((c + 4))"
        has "$(port $((c + 4)))" "1 = \"Shelf\"" "port $((c + 4))"
        has "$(port $((c + 4)))" "${lv2}enumeration" "port $((c + 4))"
        for point in '0 = "Output"' '1 = "Delta"' '2 = "Detector"'; do
            has "$(port $((c + 5)))" "$point" "port $((c + 5))"
        done
        has "$(port $((c + 9)))" "Designation: ${lv2}enabled" "port $((c + 9))"
        has "$(port $((c + 9)))" "${lv2}toggled" "port $((c + 9))"
        has "$(port $((c + 10)))" "${lv2}OutputPort" "port $((c + 10))"
        has "$(port $((c + 11)))" "Minimum:     -60.000000" "port $((c + 11))"
        has "$(port $((c + 12)))" "Designation: ${lv2}latency" "port $((c + 12))"
        has "$(port $((c + 12)))" "${lv2}reportsLatency" "port $((c + 12))"
    }
    controls=(output frequency threshold range shape listen release width cutoffset power gainred
        detector latency)
    SYMBOLS=(in_l in_r out_l out_r "${controls[@]}")
    check_plugin "$uri" Quessa 4
    SYMBOLS=(in out "${controls[@]}")
    check_plugin "$uri-mono" "Quessa Mono" 2
    echo "lv2ls and lv2info find $uri and $uri-mono with their ports, scale points, designations and presets"
    ;;
apply)
    render=$4 vst=$5 compare=$6
    need lv2apply lilv-utils
    need sox sox
    # lv2apply keeps the latency in its output, like quessa-render --keep-latency
    # (which adds the latency's frames at the end).
    sox -n -r 48000 -c 2 -e floating-point -b 32 "$work"/in.wav synth 1.2 pinknoise gain -6 \
        || fail "sox could not write the input"
    settings=("threshold -41.5" "frequency 7300" "shape 0:Bell" "listen 0:Output"
        "release 90" "width 2.5" "cutoffset -3" "range 9" "output 1.5")
    lv2_args=() vst_args=()
    for s in "${settings[@]}"; do
        read -r name value <<<"$s"
        lv2_args+=(-c "$name" "${value%%:*}")
        vst_args+=(--set "$name=${value#*:}")
    done
    lv2apply -i "$work"/in.wav -o "$work"/lv2.wav "${lv2_args[@]}" "$uri" \
        || fail "lv2apply failed"
    "$render" --plugin "$vst" "${vst_args[@]}" --keep-latency --float -q \
        "$work"/in.wav "$work"/vst.wav || fail "quessa-render failed"
    "$compare" --prefix "$work"/vst.wav "$work"/lv2.wav || fail "lv2apply and quessa-render differ"
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
