#!/usr/bin/env bash
# Loads the LV2 and the VST 3 edition side by side in Ardour itself, headless: the LV2 path
# holds only the LV2 bundle, Ardour's VST 3 scanner records the VST 3 bundle, then Ardour's
# Lua session tool runs LUA_SCRIPT on the dummy audio backend with a private home.
# Usage: ardour_editions_test.sh LV2_BUNDLE VST3_BUNDLE WORK_DIR LUA_SCRIPT [VARIABLE=VALUE...]
# (the assignments go into the script's environment)
# Exits 77 (skipped) when Ardour's Lua session tool is not installed.
set -u
lv2_bundle=$1 vst3_bundle=$2 work=$3 script=$4
. "$(dirname "$0")/ardour_lua_session.sh"

prepare_ardour_work "$work"
install_ardour_lv2 "$lv2_bundle" "$work"
install_ardour_vst3 "$vst3_bundle" "$work"
run_ardour_lua "$work" "$script" "${ardour_vars[@]}" "${@:5}"
