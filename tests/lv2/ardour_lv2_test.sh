#!/usr/bin/env bash
# Loads the LV2 edition in Ardour itself, headless: Ardour's Lua session tool
# runs ardour_lv2_test.lua on the dummy audio backend (no audio device, no
# display) with a private home and an LV2 path holding only the bundle.
# Usage: ardour_lv2_test.sh BUNDLE WORK_DIR LUA_SCRIPT [VARIABLE=VALUE...]
# (the assignments go into the script's environment)
# Exits 77 (skipped) when Ardour's Lua session tool is not installed.
set -u
bundle=$1 work=$2 script=$3
. "$(dirname "$0")/../tools/ardour_lua_session.sh"

prepare_ardour_work "$work"
install_ardour_lv2 "$bundle" "$work"
run_ardour_lua "$work" "$script" "${ardour_vars[@]}" "${@:4}"
