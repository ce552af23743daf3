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

rm -rf "$work"
mkdir -p "$work"/home "$work"/cache "$work"/config "$work"/data "$work"/lv2 || exit 1
cp -r "$bundle" "$work"/lv2/quessa.lv2 || exit 1

run_ardour_lua "$work" "$script" PATH=/usr/bin:/bin HOME="$work"/home \
    XDG_CACHE_HOME="$work"/cache XDG_CONFIG_HOME="$work"/config XDG_DATA_HOME="$work"/data \
    LV2_PATH="$work"/lv2 "${@:4}"
