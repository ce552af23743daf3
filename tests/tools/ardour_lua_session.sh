# Sourced by the Ardour tests. Finds Ardour's Lua session tool ($lua_tool) or exits 77
# (skipped) where it is not installed. need_ardour_scanner PATH fails the test where the tool
# is installed but the plug-in scanner it needs is not.
# prepare_ardour_work WORK_DIR makes a fresh folder with a private home and sets
# $ardour_vars, the environment of Ardour's programs there.
# install_ardour_lv2 BUNDLE WORK_DIR puts the LV2 bundle alone in WORK_DIR/lv2 and adds
# LV2_PATH to $ardour_vars.
# install_ardour_vst3 BUNDLE WORK_DIR puts the VST 3 bundle in the private home's ~/.vst3
# and has Ardour's scanner record it, or fails the test.
# run_ardour_lua WORK_DIR LUA_SCRIPT ENV_ASSIGNMENT...
# runs the script in Ardour's Lua session tool on the dummy
# backend with only the given environment, a private session folder and the path
# of ardour_common.lua (which the script runs first), shows
# what the script printed and Ardour's errors, and exits 1 unless the tool ends
# cleanly and the script printed "QUESSA-ARDOUR: PASS".
lua_tool=$(command -v ardour7-lua) || {
    echo "ardour7-lua is not installed (scripts/bootstrap.sh installs Ardour): skipped"
    exit 77
}

need_ardour_scanner() {
    if [ ! -x "$1" ]; then
        echo "FAIL: ardour7-lua is installed but $1 is not"
        exit 1
    fi
}

prepare_ardour_work() {
    rm -rf "$1"
    mkdir -p "$1"/home "$1"/cache "$1"/config "$1"/data || exit 1
    ardour_vars=(PATH=/usr/bin:/bin HOME="$1"/home
        XDG_CACHE_HOME="$1"/cache XDG_CONFIG_HOME="$1"/config XDG_DATA_HOME="$1"/data)
}

install_ardour_lv2() {
    mkdir -p "$2"/lv2 && cp -r "$1" "$2"/lv2/quessa.lv2 || exit 1
    ardour_vars+=(LV2_PATH="$2"/lv2)
}

install_ardour_vst3() {
    local bundle=$1 work=$2 scanner=/usr/lib/ardour7/ardour-vst3-scanner
    need_ardour_scanner "$scanner"
    mkdir -p "$work"/home/.vst3 && cp -r "$bundle" "$work"/home/.vst3/Quessa.vst3 || exit 1
    # Ardour ignores a scanner record that is not newer than the library (to the second), so
    # the copy gets an old time stamp: copying and scanning often share one second.
    touch -d "@1600000000" "$work"/home/.vst3/Quessa.vst3/Contents/x86_64-linux/Quessa.so || exit 1
    # Ardour loads only VST 3 plug-ins that its scanner has recorded in the cache.
    env -i "${ardour_vars[@]}" LD_LIBRARY_PATH="$(dirname "$scanner")" \
        timeout 60 "$scanner" -f "$work"/home/.vst3/Quessa.vst3 </dev/null >"$work"/scan.log 2>&1
    if ! grep -qs 'uid="73F817D0BE108ACD8028F3D13D98A3A5" name="Quessa" vendor="Orvenna" category="Fx|Dynamics"' \
        "$work"/cache/ardour7/vst/*.v3i; then
        echo "FAIL: the scanner did not record Quessa as expected:"
        cat "$work"/scan.log "$work"/cache/ardour7/vst/*.v3i
        exit 1
    fi
}

# The functions every script runs first (checks, the session, finding a plug-in, the verdict).
ardour_common=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/ardour_common.lua

run_ardour_lua() {
    local work=$1 script=$2
    shift 2
    env -i "$@" QUESSA_SESSION_DIR="$work"/session QUESSA_ARDOUR_COMMON="$ardour_common" \
        timeout 90 stdbuf -oL -eL "$lua_tool" "$script" </dev/null >"$work"/lua.log 2>&1
    local rc=$?
    # Ardour's own chatter is long; show what the script printed and Ardour's errors.
    grep -E '^(parameter|preset|meters|latency|render|FAIL|QUESSA-ARDOUR|Error|\[ERROR\])' "$work"/lua.log
    if [ $rc -ne 0 ]; then
        echo "FAIL: ardour7-lua exited with $rc; its output:"
        cat "$work"/lua.log
        exit 1
    fi
    if ! grep -qx "QUESSA-ARDOUR: PASS" "$work"/lua.log; then
        echo "FAIL: the Lua checks did not pass; Ardour's output:"
        cat "$work"/lua.log
        exit 1
    fi
}
