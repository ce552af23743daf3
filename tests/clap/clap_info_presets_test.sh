#!/usr/bin/env bash
# clap-info, the CLAP project's inspection tool kept beside the project (../shared/tools),
# indexes the library's presets as a host does: one provider, com.orvenna.quessa.programs,
# with one location inside the plug-in listing the seven programs by name and load key, in
# order, each for Quessa's and Quessa Mono's CLAP ids and marked as factory content; and it
# loads both plug-ins of the library as a host does: their descriptors, with one stereo (one
# mono) main port each way.
# Usage: clap_info_presets_test.sh CLAP_INFO_DIR ARCH LIBRARY.clap
# Exits 77 (skipped) when clap-info is absent.
set -u
dir=$1 arch=$2 library=$3
if [ ! -x "$dir/run.sh" ]; then
    echo "clap-info is not in $dir (shared tools absent): skipped"
    exit 77
fi
if ! command -v python3 >/dev/null; then
    echo "FAIL: python3 reads clap-info's JSON; install it (scripts/bootstrap.sh)"
    exit 1
fi

# 32-bit qemu cannot list some 64-bit file systems: the tool reads a copy in memory.
shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm=${TMPDIR:-/tmp}
work=$(mktemp -d "$shm/quessa-clap-info.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$library" "$work/quessa.clap"

"$dir/run.sh" "$arch" --preset-discovery "$work/quessa.clap" >"$work/presets.json" 2>"$work/log"
rc=$?
if [ $rc -ne 0 ]; then
    echo "FAIL: clap-info exited with $rc:"
    cat "$work/log" "$work/presets.json"
    exit 1
fi

"$dir/run.sh" "$arch" "$work/quessa.clap" >"$work/plugins.json" 2>"$work/log"
rc=$?
if [ $rc -ne 0 ]; then
    echo "FAIL: clap-info exited with $rc:"
    cat "$work/log" "$work/plugins.json"
    exit 1
fi
python3 - "$work/plugins.json" "$arch" <<'PY' || exit 1
import json
import sys

path, arch = sys.argv[1], sys.argv[2]
expected = [("com.orvenna.quessa", "Quessa", ["audio-effect", "stereo", "de-esser"], 2),
            ("com.orvenna.quessa-mono", "Quessa Mono", ["audio-effect", "mono", "de-esser"], 1)]
with open(path, encoding="utf-8") as f:
    report = json.load(f)
found = []
for p in report.get("plugins", []):
    d = p.get("descriptor", {})
    ports = (p.get("extensions") or {}).get("clap.audio-ports", {})
    channels = [port.get("channel-count") for side in ("input-ports", "output-ports")
                for port in ports.get(side, [])]
    found.append((d.get("id"), d.get("name"), d.get("features"),
                  channels[0] if len(set(channels)) == 1 and len(channels) == 2 else channels))
if found != expected:
    print("FAIL (%s): plug-ins %s" % (arch, found))
    sys.exit(1)
print("%s: clap-info loads %s" % (arch, ", ".join(name for _, name, _, _ in found)))
PY

python3 - "$work/presets.json" "$arch" <<'PY'
import json
import sys

path, arch = sys.argv[1], sys.argv[2]
expected = [
    ("Default", "default"),
    ("Vocal Ess", "vocal-ess"),
    ("Tight Hats", "tight-hats"),
    ("Crash & Ride", "crash-and-ride"),
    ("Harsh Overheads", "harsh-overheads"),
    ("Drum Bus Air", "drum-bus-air"),
    ("Mix Bus", "mix-bus"),
]
plugins = [{"abi": "clap", "id": "com.orvenna.quessa"},
           {"abi": "clap", "id": "com.orvenna.quessa-mono"}]
problems = []
with open(path, encoding="utf-8") as f:
    report = json.load(f)
discovery = report.get("preset-discovery", {})
if discovery.get("implements-preset-discovery") is not True:
    problems.append("no preset-discovery factory found")
providers = discovery.get("providers", [])
if [p.get("id") for p in providers] != ["com.orvenna.quessa.programs"]:
    problems.append("providers: %s" % [p.get("id") for p in providers])
presets = []
for provider in providers:
    locations = provider.get("locations", [])
    if len(locations) != 1 or locations[0].get("kind") != 1 or locations[0].get("flags") != 1:
        problems.append("locations: %s" % [{k: v for k, v in l.items() if k != "presets"}
                                           for l in locations])
    for location in locations:
        presets += location.get("presets", [])
found = [(p.get("name"), p.get("load_key")) for p in presets]
if found != expected:
    problems.append("presets (name, load key): %s" % found)
for p in presets:
    if p.get("plugin_ids") != plugins or p.get("flags") != 1:
        problems.append("preset %s: plug-ins %s, flags %s"
                        % (p.get("load_key"), p.get("plugin_ids"), p.get("flags")))
if problems:
    print("FAIL (%s):" % arch)
    for problem in problems:
        print("  " + problem)
    sys.exit(1)
print("%s: clap-info lists %d presets of provider %s" % (arch, len(presets), providers[0]["id"]))
PY
rc=$?
[ $rc -eq 0 ] || cat "$work/presets.json"
exit $rc
