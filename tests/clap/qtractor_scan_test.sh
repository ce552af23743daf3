#!/usr/bin/env bash
# Qtractor's plug-in scanner reads "CLAP:<path>" lines on standard input and prints one
# line per plug-in: CLAP|name|audio in:out|MIDI in:out|control in:out|flags|path|index|id.
# It must list Quessa with a stereo pair each way and Quessa Mono with one channel each way,
# both with no MIDI, ten parameters it sets and two it reads (the meters). The scanner first reads a known CLAP plug-in, when installed, so
# a scanner that lists nothing at all is told apart from one that refuses Quessa.
# Usage: qtractor_scan_test.sh <scanner or empty> <quessa.clap> <reference.clap>
set -u
scanner=$1 library=$2 reference=$3
if [ -z "$scanner" ] || [ ! -x "$scanner" ]; then
    echo "SKIP: qtractor_plugin_scan not found (Debian package qtractor)"
    exit 77
fi
if [ -f "$reference" ]; then
    line=$(printf 'CLAP:%s\n' "$reference" | timeout 30 "$scanner" 2>/dev/null | grep '^CLAP|')
    echo "reference: $line"
    if [ -z "$line" ]; then
        echo "FAIL: the scanner lists nothing for $reference"
        exit 1
    fi
fi
output=$(printf 'CLAP:%s\n' "$library" | timeout 30 "$scanner" 2>&1)
rc=$?
echo "$output"
if [ $rc -ne 0 ]; then
    echo "FAIL: the scanner ended with $rc"
    exit 1
fi
lines=$(grep -c '^CLAP|' <<<"$output")
if [ "$lines" -ne 2 ]; then
    echo "FAIL: expected two plug-in lines, got $lines"
    exit 1
fi
for expected in "Quessa|2:2|0" "Quessa Mono|1:1|1"; do
    IFS='|' read -r name audio index <<<"$expected"
    if ! grep -qE "^CLAP\|$name\|$audio\|0:0\|10:2\|[^|]*\|${library//./\\.}\|$index\|" <<<"$output"; then
        echo "FAIL: $name is not listed as plug-in $index with $audio audio, 0:0 MIDI and 10:2 parameters"
        exit 1
    fi
done
echo "ok"
