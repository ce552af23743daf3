# Sourced by the Ardour tests. Finds Ardour's Lua session tool ($lua_tool) or exits 77
# (skipped) where it is not installed. need_ardour_scanner PATH fails the test where the tool
# is installed but the plug-in scanner it needs is not.
# run_ardour_lua WORK_DIR LUA_SCRIPT ENV_ASSIGNMENT...
# runs the script in Ardour's Lua session tool on the dummy
# backend with only the given environment and a private session folder, shows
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

run_ardour_lua() {
    local work=$1 script=$2
    shift 2
    env -i "$@" QUESSA_SESSION_DIR="$work"/session \
        timeout 90 stdbuf -oL -eL "$lua_tool" "$script" </dev/null >"$work"/lua.log 2>&1
    local rc=$?
    # Ardour's own chatter is long; show what the script printed and Ardour's errors.
    grep -E '^(parameter|preset|meters|latency|FAIL|QUESSA-ARDOUR|Error|\[ERROR\])' "$work"/lua.log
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
