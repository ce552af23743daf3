#!/usr/bin/env bash
# Measures Quessa's cost and compares it with other de-essers (docs/performance.md explains
# every figure). Installs what is missing, builds a Release tree for this machine in
# build/bench, then reports:
#   1. the Google Benchmark grid (core and whole plug-in, ns per stereo frame);
#   2. callgrind instructions per stereo frame (plug-in with sound, asleep on silence, core),
#      and every edition (VST 2.x, LV2, CLAP, VST 3) side by side with its difference to VST 2.x;
#      then Quessa Mono in every edition beside Quessa, per frame (one sample), with the ratio
#      mono / stereo;
#   3. resident memory with 1 and 64 instances, and the object sizes;
#   4. instructions per stereo frame of the arm64 and armhf builds (every edition side by side,
#      and Quessa Mono's beside them with the ratio; armhf with NEON, and the VST 2.x edition
#      of both without), and of TAP DeEsser's Debian arm64 and armhf builds, counted under
#      qemu-user at the default program and at Frequency 7 kHz, Threshold -30 dB (skipped with
#      QUESSA_BENCH_ARM=0 or without the cross compilers; TAP's packages go to
#      build/peers/<arch>);
#   5. the peer comparison: Calf Deesser, TAP DeEsser, ZamDynamicEQ and Quessa side by side,
#      time and instructions per stereo frame, ratios, and the targets.
# Everything is also written to build/bench/bench-report.txt.
#
# Environment: QUESSA_BENCH_FILTER (a Google Benchmark filter), QUESSA_BENCH_ARM=0,
# QUESSA_BENCH_FRAMES (frames for the instruction counts, default 96000 = 2 s at 48 kHz).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=$root/build/bench
frames=${QUESSA_BENCH_FRAMES:-96000}

# The peers come as Debian packages; lilv and ladspa.h build their hosts. No Ardour needed.
QUESSA_EXTRA_PACKAGES="${QUESSA_EXTRA_PACKAGES:-} calf-plugins tap-plugins zam-plugins \
liblilv-dev lv2-dev ladspa-sdk" QUESSA_NO_HOST_TESTS=1 "$root/scripts/bootstrap.sh"

mkdir -p "$build"
report=$build/bench-report.txt
exec > >(tee "$report") 2>&1

echo "==> build (Release, $build)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUESSA_BUILD_TESTS=OFF \
    -DQUESSA_BUILD_TOOLS=OFF >"$build/configure.log"
cmake --build "$build" -j 2 --target quessa quessa_frames quessa_bench peer_compare \
    >"$build/build.log" || { tail -40 "$build/build.log"; exit 1; }

echo
echo "==> machine"
echo "processor: $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(nproc) cores"
echo "compiler:  $(g++ --version | head -1)"
echo "valgrind:  $(valgrind --version)"
source_state=$(git -C "$root" log -1 --format='%h %s' 2>/dev/null || echo unknown)
if [ -n "$(git -C "$root" status --porcelain -- src 2>/dev/null)" ]; then
    source_state="$source_state (plus uncommitted changes in src/)"
fi
echo "source:    $source_state"
echo "date:      $(date -u '+%Y-%m-%d %H:%M UTC')"

echo
echo "==> Google Benchmark: ns per stereo frame (time_per_frame)"
"$build/bench/quessa_bench" --benchmark_filter="${QUESSA_BENCH_FILTER:-.}" \
    --benchmark_counters_tabular=true

# Instructions per stereo frame: the run with N frames minus the run with 0 frames, over N.
# Prints the figure; the label goes to the report.
callgrind_summary() {
    valgrind --tool=callgrind --callgrind-out-file="$1" "${@:2}" >/dev/null 2>&1 ||
        { echo "callgrind failed: ${*:2}" >&2; return 1; }
    sed -n 's/^summary: //p' "$1"
}
per_frame() {
    local n=$1 units=$2 tag=$3 with without
    shift 3
    with=$(callgrind_summary "$build/callgrind.$tag.n" "$@" --frames "$n") || return 1
    without=$(callgrind_summary "$build/callgrind.$tag.0" "$@" --frames 0) || return 1
    awk -v a="$with" -v b="$without" -v n="$n" -v u="$units" 'BEGIN { printf "%.1f", (a - b) / (n * u) }'
}

echo
echo "==> callgrind: instructions per stereo frame (48 kHz, blocks of 128, default program;"
echo "    run with $frames frames minus run with 0 frames, divided by $frames)"
frames_bin=$build/bench/quessa_frames
plugin_sound=$(per_frame "$frames" 1 plugin "$frames_bin")
plugin_comparable=$(per_frame "$frames" 1 comparable "$frames_bin" --set Frequency=7000 --set Threshold=-30)
plugin_asleep=$(per_frame "$frames" 1 asleep "$frames_bin" --silence)
core_sound=$(per_frame "$frames" 1 core "$frames_bin" --core)
core_mono=$(per_frame "$frames" 1 core-mono "$frames_bin" --core --mono)
plugin_16=$(per_frame "$frames" 16 plugin16 "$frames_bin" --instances 16)
printf "  %-52s %10s\n" "whole plug-in via processReplacing, speech" "$plugin_sound" \
    "whole plug-in, Frequency 7 kHz, Threshold -30 dB" "$plugin_comparable" \
    "whole plug-in, asleep on digital silence" "$plugin_asleep" \
    "DeessCore::process alone, speech" "$core_sound" \
    "DeessCore::processMono alone, per (mono) frame" "$core_mono" \
    "whole plug-in, 16 instances in turn (per instance)" "$plugin_16"

echo
echo "==> callgrind: every edition side by side (same material, frames and method; the"
echo "    difference to VST 2.x is what the edition's adapter adds, which should stay under 2 %)"
editions=(
    "VST 2.x" ""
    "LV2" "--lv2 $build/quessa.lv2"
    "CLAP" "--clap $build/quessa.clap"
    "VST 3" "--vst3 $(ls "$build"/Quessa.vst3/Contents/*/Quessa.so | head -n 1)"
)
# Quessa Mono in each edition: the VST 2.x edition's own library, the other editions' second
# plug-in (chosen by URI, class index or id), in the same order as $editions.
mono_editions=(
    "VST 2.x" "--plugin $(ls "$build"/src/formats/vst2/quessa-mono-*.so | head -n 1)"
    "LV2" "--lv2 $build/quessa.lv2 --lv2-uri urn:orvenna:quessa-mono"
    "CLAP" "--clap $build/quessa.clap --clap-id com.orvenna.quessa-mono"
    "VST 3" "--vst3 $(ls "$build"/Quessa.vst3/Contents/*/Quessa.so | head -n 1) --vst3-class 1"
)
# Quessa's figures per edition from the last edition_rows, for mono_rows.
declare -A stereo_default stereo_comparable
# Prints one row per edition: default program, 7 kHz / -30 dB, each with its difference to
# VST 2.x. $1: the label's prefix, $2...: the command before the driver's own options.
edition_rows() {
    local prefix=$1 base_default="" base_comparable="" i
    shift
    stereo_default=()
    stereo_comparable=()
    printf "  %-40s %10s %8s %14s %8s\n" "$prefix" "default" "vs 2.x" "7 kHz/-30 dB" "vs 2.x"
    for ((i = 0; i < ${#editions[@]}; i += 2)); do
        local name=${editions[i]} opts d c
        read -r -a opts <<<"${editions[i + 1]}"
        d=$("$@" "${opts[@]}") || d=failed
        c=$("$@" "${opts[@]}" "${comparable[@]}") || c=failed
        stereo_default[$name]=$d
        stereo_comparable[$name]=$c
        [ -n "$base_default" ] || { base_default=$d; base_comparable=$c; }
        printf "  %-40s %10s %8s %14s %8s\n" "$name" "$d" \
            "$(awk -v a="$d" -v b="$base_default" 'BEGIN { if (b + 0 > 0 && a + 0 > 0) printf "%+.1f%%", 100 * (a - b) / b }')" \
            "$c" \
            "$(awk -v a="$c" -v b="$base_comparable" 'BEGIN { if (b + 0 > 0 && a + 0 > 0) printf "%+.1f%%", 100 * (a - b) / b }')"
    done
}
# mono / stereo to two places, or nothing where either figure is missing.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b + 0 > 0 && a + 0 > 0) printf "%.2f", a / b }'; }
# Prints Quessa Mono beside Quessa, one row per edition of $mono_editions: Quessa's figures from
# the edition_rows just run, Quessa Mono's (per frame: one sample), and mono / stereo, at the
# default program and at 7 kHz / -30 dB. $1: the label's prefix, $2...: as for edition_rows.
mono_rows() {
    local prefix=$1 i
    shift
    printf "  %-28s %9s %9s %6s %14s %9s %6s\n" "$prefix" "Quessa" "Mono" "ratio" \
        "7k/-30: Quessa" "Mono" "ratio"
    for ((i = 0; i < ${#mono_editions[@]}; i += 2)); do
        local name=${mono_editions[i]} opts d c
        read -r -a opts <<<"${mono_editions[i + 1]}"
        d=$("$@" "${opts[@]}") || d=failed
        c=$("$@" "${opts[@]}" "${comparable[@]}") || c=failed
        printf "  %-28s %9s %9s %6s %14s %9s %6s\n" "$name" "${stereo_default[$name]:-}" "$d" \
            "$(ratio "$d" "${stereo_default[$name]:-}")" "${stereo_comparable[$name]:-}" "$c" \
            "$(ratio "$c" "${stereo_comparable[$name]:-}")"
    done
}
comparable=(--set Frequency=7000 --set Threshold=-30)
callgrind_edition() { per_frame "$frames" 1 edition "$frames_bin" "$@"; }
edition_rows "x86-64 (callgrind)" callgrind_edition

echo
echo "==> callgrind: Quessa Mono beside Quessa in every edition (instructions per frame: per"
echo "    stereo frame for Quessa, per sample of the one channel for Quessa Mono, which plays the"
echo "    material's left channel; goal: mono below stereo on x86-64, at most 0.6 on ARM)"
mono_rows "x86-64 (callgrind)" callgrind_edition

echo
echo "==> memory (resident set, VmRSS, of the driver once its instances have processed 2 s)"
one=$("$frames_bin" --memory --instances 1)
many=$("$frames_bin" --memory --instances 64)
sed -n 2p <<<"$one"
rss() { sed -n 's/.*KiB before loading, \([0-9]*\) KiB with.*/\1/p' <<<"$1"; }
base() { sed -n 's/^VmRSS \([0-9]*\) KiB before.*/\1/p' <<<"$1"; }
awk -v b1="$(base "$one")" -v r1="$(rss "$one")" -v b64="$(base "$many")" -v r64="$(rss "$many")" \
    'BEGIN {
        printf "  before loading the plug-in: %d KiB (the driver and its material)\n", b1
        printf "  1 instance:   %6d KiB (+%d KiB: library, C++ runtime, instance)\n", r1, r1 - b1
        printf "  64 instances: %6d KiB (+%d KiB)\n", r64, r64 - b64
        printf "  each further instance: %.1f KiB\n", ((r64 - b64) - (r1 - b1)) / 63
    }'

echo
echo "==> instructions per frame on ARM (Quessa: per stereo frame), counted under qemu-user"
# qemu logs every translated block (in_asm) and, with chaining off, every block it runs
# (exec); bench/qemu_insn_count.awk multiplies the two. Same driver, material and frames.
# Two settings: the default program, and a comparable de-essing setting (Frequency 7 kHz,
# Threshold -30 dB, the rest at the defaults) at which TAP DeEsser (Debian's arm64 and armhf
# builds, two mono instances, the same driver) is counted too. armhf runs on qemu's default
# processor, which has NEON (the core's NEON copy), and on a Cortex-A15 without NEON (the VFP
# baseline).
qemu_count() {
    local fifo counter
    fifo=$(mktemp -u "$build/qemu-log.XXXXXX")
    mkfifo "$fifo"
    awk -f "$root/bench/qemu_insn_count.awk" "$fifo" >"$fifo.count" &
    counter=$!
    # "$@": the qemu command and its options, "--", then the program and its arguments.
    local qemu=()
    while [ "$1" != -- ]; do qemu+=("$1"); shift; done
    shift
    "${qemu[@]}" -d in_asm,exec,nochain -D "$fifo" "$@" >/dev/null
    wait "$counter"
    cut -d' ' -f1 "$fifo.count"
    rm -f "$fifo" "$fifo.count"
}
# Instructions per stereo frame: the run with N frames minus the run with 0 frames, over N.
qemu_per_frame() {
    local with without
    with=$(qemu_count "$@" --frames "$frames") || return 1
    without=$(qemu_count "$@" --frames 0) || return 1
    awk -v a="$with" -v b="$without" -v n="$frames" 'BEGIN { printf "%.1f", (a - b) / n }'
}
# TAP DeEsser for an architecture from Debian 12's own package, downloaded with a private
# sources list and package lists (the machine's apt setup is not touched) and unpacked into
# build/peers/<arch>. Prints the plug-in's path, or nothing.
tap_for() {
    local arch=$1 dir=$root/build/peers/$arch opts
    if [ ! -f "$dir/usr/lib/ladspa/tap_deesser.so" ]; then
        mkdir -p "$dir/apt/lists/partial" "$dir/apt/cache/archives/partial" "$dir/deb"
        # The archive is the first Debian archive of the machine's own apt sources.
        local archive
        archive=${QUESSA_DEBIAN_MIRROR:-$("$root/scripts/apt-archives.sh" | head -1)}
        [ -n "$archive" ] || return 0
        echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $archive bookworm main" \
            >"$dir/apt/sources.list"
        : >"$dir/apt/status"
        opts=(-o "Dir::Etc::SourceList=$dir/apt/sources.list" -o Dir::Etc::SourceParts=/nonexistent
            -o "Dir::State::Lists=$dir/apt/lists" -o "Dir::State::Status=$dir/apt/status"
            -o "Dir::Cache=$dir/apt/cache" -o "APT::Architecture=$arch"
            -o "APT::Architectures::=$arch" -o Debug::NoLocking=1)
        { apt-get "${opts[@]}" update && (cd "$dir/deb" && apt-get "${opts[@]}" download "tap-plugins:$arch") &&
            dpkg-deb -x "$dir"/deb/tap-plugins_*_"$arch".deb "$dir"; } >"$dir/fetch.log" 2>&1 ||
            return 0
    fi
    echo "$dir/usr/lib/ladspa/tap_deesser.so"
}
arm_count() {
    local arch=$1 compiler=$2 qemu=$3 sysroot=$4 dir=$root/build/c-bench-$1 driver tap
    if [ "${QUESSA_BENCH_ARM:-1}" = 0 ] || ! command -v "$compiler" >/dev/null ||
        ! command -v "$qemu" >/dev/null; then
        echo "  $arch: skipped"
        return 0
    fi
    cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$arch.cmake" \
        -DQUESSA_BUILD_TESTS=OFF -DQUESSA_BUILD_TOOLS=OFF >"$dir.configure.log" 2>&1 &&
        cmake --build "$dir" -j 2 --target quessa_frames >"$dir.build.log" 2>&1 ||
        { echo "  $arch: build failed (see $dir.build.log)"; return 0; }
    driver=$dir/bench/quessa_frames
    local editions=(
        "VST 2.x" ""
        "LV2" "--lv2 $dir/quessa.lv2"
        "CLAP" "--clap $dir/quessa.clap"
        "VST 3" "--vst3 $(ls "$dir"/Quessa.vst3/Contents/*/Quessa.so | head -n 1)"
    )
    local mono_editions=(
        "VST 2.x" "--plugin $(ls "$dir"/src/formats/vst2/quessa-mono-*.so | head -n 1)"
        "LV2" "--lv2 $dir/quessa.lv2 --lv2-uri urn:orvenna:quessa-mono"
        "CLAP" "--clap $dir/quessa.clap --clap-id com.orvenna.quessa-mono"
        "VST 3" "--vst3 $(ls "$dir"/Quessa.vst3/Contents/*/Quessa.so | head -n 1) --vst3-class 1"
    )
    local cpus=("default")
    [ "$arch" = armhf ] && cpus=("default" "cortex-a15,neon=off")
    for cpu in "${cpus[@]}"; do
        local q=("$qemu" -L "$sysroot") label="$arch"
        if [ "$cpu" != default ]; then
            q=("$qemu" -cpu "$cpu" -L "$sysroot")
            label="$arch without NEON"
        elif [ "$arch" = armhf ]; then
            label="armhf with NEON"
        fi
        if [ "$cpu" = default ]; then
            # Every edition on the architecture's usual processor, side by side, then Quessa
            # Mono's beside them (per frame: one sample).
            edition_rows "Quessa, $label" qemu_per_frame "${q[@]}" -- "$driver"
            mono_rows "Quessa Mono, $label" qemu_per_frame "${q[@]}" -- "$driver"
        else
            local sd sc md mc mono_vst2
            sd=$(qemu_per_frame "${q[@]}" -- "$driver") || sd=failed
            sc=$(qemu_per_frame "${q[@]}" -- "$driver" "${comparable[@]}") || sc=failed
            read -r -a mono_vst2 <<<"${mono_editions[1]}"
            md=$(qemu_per_frame "${q[@]}" -- "$driver" "${mono_vst2[@]}") || md=failed
            mc=$(qemu_per_frame "${q[@]}" -- "$driver" "${mono_vst2[@]}" "${comparable[@]}") ||
                mc=failed
            printf "  %-52s %10s\n" "Quessa, $label, default program" "$sd" \
                "Quessa, $label, 7 kHz / -30 dB" "$sc"
            # Quessa Mono's VST 2.x edition, per frame, and its ratio to the two lines above.
            printf "  %-52s %10s %10s\n" "Quessa Mono, $label, default program" "$md" \
                "x $(ratio "$md" "$sd")" \
                "Quessa Mono, $label, 7 kHz / -30 dB" "$mc" "x $(ratio "$mc" "$sc")"
        fi
    done
    tap=$(tap_for "$arch")
    if [ -n "$tap" ]; then
        printf "  %-52s %10s\n" "TAP DeEsser, $arch, -24 dB / 5 kHz (2 x mono)" \
            "$(qemu_per_frame "$qemu" -L "$sysroot" -- "$driver" --ladspa "$tap" --set Threshold=-24 --set Frequency=5000)" \
            "TAP DeEsser, $arch, 7 kHz / -30 dB (2 x mono)" \
            "$(qemu_per_frame "$qemu" -L "$sysroot" -- "$driver" --ladspa "$tap" "${comparable[@]}")"
    else
        echo "  TAP DeEsser, $arch: not available (see $root/build/peers/$arch/fetch.log)"
    fi
}
mkdir -p "$root/build"
arm_count arm64 aarch64-linux-gnu-g++ qemu-aarch64 /usr/aarch64-linux-gnu
arm_count armhf arm-linux-gnueabihf-g++ qemu-arm /usr/arm-linux-gnueabihf
echo "  targets at 7 kHz / -30 dB: armhf with NEON at most 380, without NEON no worse than 939"
echo "  (before the NEON copy), arm64 at most 280; Quessa Mono at most 0.6 x Quessa on arm64 and"
echo "  armhf with NEON, at the default program and at 7 kHz / -30 dB"

echo
echo "==> peers: callgrind instructions per stereo frame (same material, same method)"
peer_bin=$build/bench/peer_compare
declare -A peer_instr
for name in quessa calf tap zam; do
    if peer_instr[$name]=$(per_frame "$frames" 1 "peer-$name" "$peer_bin" --only "$name"); then
        printf "  %-10s %10s\n" "$name" "${peer_instr[$name]}"
    else
        unset "peer_instr[$name]"
    fi
done

echo
echo "==> peers: time per stereo frame, side by side in one run"
args=()
for name in "${!peer_instr[@]}"; do
    args+=(--instructions "$name=${peer_instr[$name]}")
done
"$peer_bin" --repetitions 30 "${args[@]}"
echo
echo "report written to $report"
