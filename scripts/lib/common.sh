# Steps the project's scripts share; sourced, not run.

# Runs scripts/bootstrap.sh once per run of the test command: the first script
# to ask installs what is missing (with the extra packages it names) and marks
# the environment, so the scripts it calls skip the check. Returns bootstrap's
# status.
#   quessa_bootstrap_once ROOT [EXTRA PACKAGES...]
quessa_bootstrap_once() {
    local root=$1
    shift
    if [ "${QUESSA_BOOTSTRAPPED:-0}" = 1 ]; then
        return 0
    fi
    QUESSA_EXTRA_PACKAGES="${QUESSA_EXTRA_PACKAGES:-} $*" "$root/scripts/bootstrap.sh" || return 1
    export QUESSA_BOOTSTRAPPED=1
}

# Reads ctest's closing line, "N% tests passed, F tests failed out of T", from a
# log and prints "PASSED FAILED" (0 0 when the line is missing).
#   read -r passed failed < <(quessa_ctest_counts LOG)
quessa_ctest_counts() {
    local line t f
    line=$(grep -E "tests passed, [0-9]+ tests failed out of [0-9]+" "$1" | tail -1)
    t=$(sed -nE 's/.*out of ([0-9]+).*/\1/p' <<<"$line")
    f=$(sed -nE 's/.*passed, ([0-9]+) tests failed.*/\1/p' <<<"$line")
    t=${t:-0}
    f=${f:-0}
    echo "$((t - f)) $f"
}
