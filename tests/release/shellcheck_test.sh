#!/usr/bin/env bash
# Runs shellcheck on the release scripts, the installer (as POSIX sh: it must run under dash) and the
# release tests. Skipped, saying so, when shellcheck is not installed.
# Usage: shellcheck_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
source=.
command -v shellcheck >/dev/null || { echo "shellcheck is not installed: skipped"; exit 77; }
shellcheck --shell=sh "$source/packaging/install.sh"
shellcheck -x "$source/scripts/release.sh" "$source/scripts/release-archive.sh" \
    "$source"/tests/release/*.sh
echo "shellcheck: no finding"
