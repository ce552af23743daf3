#!/usr/bin/env bash
# Prints the Debian package archives this machine's own apt sources name, one
# URI per line without a trailing slash, in the order apt reads them: the
# one-line entries of /etc/apt/sources.list and sources.list.d/*.list, then the
# URIs of the deb822 files sources.list.d/*.sources (stanzas with "Enabled: no"
# left out). Only archives of the main distribution (a path ending in /debian)
# are printed, not the security or other archives beside them. Prints nothing
# when the machine names none.
#
# The scripts that fetch Debian packages of their own take their archive from
# here (or from QUESSA_DEBIAN_MIRROR), so no archive is spelled out in the
# project.
set -uo pipefail

etc=${QUESSA_APT_ETC:-/etc/apt}
{
    cat "$etc/sources.list" "$etc"/sources.list.d/*.list 2>/dev/null |
        sed -nE 's|^[[:space:]]*deb(-src)?[[:space:]]+(\[[^]]*\][[:space:]]+)?([a-z+]+://[^[:space:]]+).*|\3|p'
    for file in "$etc"/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        # One stanza per paragraph; a stanza's URIs count unless it says Enabled: no.
        awk 'BEGIN { RS = ""; FS = "\n" }
            {
                enabled = 1; uris = ""
                for (i = 1; i <= NF; i++) {
                    line = $i
                    if (line ~ /^[[:space:]]*#/) continue
                    if (tolower(line) ~ /^enabled:[[:space:]]*no/) enabled = 0
                    if (line ~ /^URIs:/) { sub(/^URIs:[[:space:]]*/, "", line); uris = uris " " line }
                }
                if (enabled) { n = split(uris, u, /[[:space:]]+/); for (k = 1; k <= n; k++) if (u[k] != "") print u[k] }
            }' "$file"
    done
} | sed 's|/*$||' | grep -E '/debian$' | awk '!seen[$0]++'
exit 0
