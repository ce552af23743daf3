#!/usr/bin/env bash
# Loads Quessa in Ardour itself, headless: Ardour's VST 2.x scanner records the
# library, then Ardour's Lua session tool runs ardour_session_test.lua on the
# dummy audio backend (no audio device, no display) with a private home.
# Usage: ardour_session_test.sh LIBRARY WORK_DIR LUA_SCRIPT
# Exits 77 (skipped) when Ardour's Lua session tool is not installed.
set -u
library=$1 work=$2 script=$3
. "$(dirname "$0")/ardour_lua_session.sh"
scanner=/usr/lib/ardour7/ardour-vst-scanner
need_ardour_scanner "$scanner"

prepare_ardour_work "$work"
mkdir -p "$work"/plugins || exit 1
# The installed name, as a host finds it in /usr/lib/vst. Ardour ignores a
# scanner record that is not newer than the library (to the second), so the
# copy gets an old time stamp: copying and scanning often share one second.
cp "$library" "$work"/plugins/quessa.so && touch -d "@1600000000" "$work"/plugins/quessa.so || exit 1
ardour_vars+=(LXVST_PATH="$work"/plugins VST_PATH="$work"/plugins)

# Ardour loads only VST 2.x plug-ins that its scanner has recorded in the cache.
env -i "${ardour_vars[@]}" LD_LIBRARY_PATH="$(dirname "$scanner")" \
    timeout 60 "$scanner" -f "$work"/plugins/quessa.so </dev/null >"$work"/scan.log 2>&1
if ! ls "$work"/cache/ardour7/vst/*.v2i >/dev/null 2>&1; then
    echo "FAIL: the scanner recorded nothing:"
    cat "$work"/scan.log
    exit 1
fi

run_ardour_lua "$work" "$script" "${ardour_vars[@]}"
