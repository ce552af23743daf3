#!/usr/bin/env bash
# The LV2 bundle through lv2lint, an independent LV2 checker kept beside the
# project (../shared/tools/lv2lint): no error, and no warning but the author's
# e-mail and homepage, which the project does not have.
# Usage: lv2lint_test.sh LINT_DIR URI BUNDLE
# Exits 77 (skipped) when the checker's folder is absent.
set -u
lint_dir=$1 uri=$2 bundle=$3

if [ ! -x "$lint_dir/lint.sh" ]; then
    echo "SKIP: lv2lint is not beside the project ($lint_dir/lint.sh is absent)"
    exit 77
fi

report=$("$lint_dir/lint.sh" "$uri" "$bundle" 2>&1)
rc=$?
echo "$report"
[ "$rc" != 2 ] || { echo "FAIL: lv2lint could not run"; exit 1; }

summary=$(grep -E '^LV2LINT errors=' <<<"$report" | tail -1)
[ "$summary" != "" ] || { echo "FAIL: no summary line from lv2lint"; exit 1; }
errors=$(sed -E 's/.*errors=([0-9?]+).*/\1/' <<<"$summary")
[ "$errors" = 0 ] || { echo "FAIL: lv2lint reports $errors errors"; exit 1; }

# Every warning must be about contact details the project does not publish.
allowed='^(Plugin Author Email|Plugin Author Homepage)$'
unexpected=$(grep -E '^\s*\[WARN\]' <<<"$report" | sed -E 's/^\s*\[WARN\]\s*//' |
    grep -vE "$allowed")
if [ -n "$unexpected" ]; then
    echo "FAIL: unexpected lv2lint warnings:"
    echo "$unexpected"
    exit 1
fi
echo "lv2lint: $summary (only the absent author e-mail and homepage may warn)"
