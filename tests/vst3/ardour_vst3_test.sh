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

prepare_ardour_work "$work"
install_ardour_vst3 "$bundle" "$work"
run_ardour_lua "$work" "$script" "${ardour_vars[@]}" "${@:4}"
