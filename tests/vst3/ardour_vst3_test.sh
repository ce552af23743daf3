#!/usr/bin/env bash
# Loads the VST 3 edition in Ardour itself, headless: Ardour's VST 3 scanner records the
# bundle, then Ardour's Lua session tool runs ardour_vst3_test.lua on the dummy audio
# backend (no audio device, no display) with a private home, whose ~/.vst3 holds the bundle.
# Usage: ardour_vst3_test.sh BUNDLE WORK_DIR LUA_SCRIPT [VARIABLE=VALUE...]
# (the assignments go into the script's environment)
# Exits 77 (skipped) when Ardour's Lua session tool is not installed.
set -u
bundle=$1 work=$2 script=$3
. "$(dirname "$0")/../tools/ardour_lua_session.sh"
scanner=/usr/lib/ardour7/ardour-vst3-scanner
need_ardour_scanner "$scanner"

rm -rf "$work"
mkdir -p "$work"/home/.vst3 "$work"/cache "$work"/config "$work"/data || exit 1
cp -r "$bundle" "$work"/home/.vst3/Quessa.vst3 || exit 1
# Ardour ignores a scanner record that is not newer than the library (to the second), so
# the copy gets an old time stamp: copying and scanning often share one second.
touch -d "@1600000000" "$work"/home/.vst3/Quessa.vst3/Contents/x86_64-linux/Quessa.so || exit 1

ardour_vars=(PATH=/usr/bin:/bin HOME="$work"/home
    XDG_CACHE_HOME="$work"/cache XDG_CONFIG_HOME="$work"/config XDG_DATA_HOME="$work"/data)

# Ardour loads only VST 3 plug-ins that its scanner has recorded in the cache.
env -i "${ardour_vars[@]}" LD_LIBRARY_PATH="$(dirname "$scanner")" \
    timeout 60 "$scanner" -f "$work"/home/.vst3/Quessa.vst3 </dev/null >"$work"/scan.log 2>&1
if ! grep -qs 'uid="73F817D0BE108ACD8028F3D13D98A3A5" name="Quessa" vendor="Orvenna" category="Fx|Dynamics"' \
    "$work"/cache/ardour7/vst/*.v3i; then
    echo "FAIL: the scanner did not record Quessa as expected:"
    cat "$work"/scan.log "$work"/cache/ardour7/vst/*.v3i
    exit 1
fi

run_ardour_lua "$work" "$script" "${ardour_vars[@]}" "${@:4}"
