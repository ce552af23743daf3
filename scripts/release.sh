#!/usr/bin/env bash
# Builds the Release editions for each architecture (as scripts/test.sh does: cmake with
# cmake/toolchain-<arch>.cmake for the ARM builds, in build/<arch>) and writes into out/release/:
#   quessa-<version>-linux-<arch>.tar.xz   one per architecture (scripts/release-archive.sh)
#   SHA256SUMS                             the sums of every archive of this version there
#
# Usage: scripts/release.sh [--no-build] [ARCH...]     (ARCH: x86_64, arm64, armhf; default all)
#   --no-build          package the trees as they are (they must be built)
# Environment: QUESSA_ARCHS (default "x86_64 arm64 armhf"; arguments take precedence),
# QUESSA_BUILD_ROOT (default build/: the trees of the test command are reused),
# QUESSA_RELEASE_DIR (default out/release), SOURCE_DATE_EPOCH (default: the last commit's
# date), QUESSA_JOBS (default: the number of processors).
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=1
archs=()
for argument in "$@"; do
    case $argument in
        --no-build) build=0 ;;
        x86_64 | arm64 | armhf) archs+=("$argument") ;;
        -h | --help) sed -n '2,13p' "$0"; exit 0 ;;
        *) echo "release.sh: unknown argument '$argument' (see --help)" >&2; exit 2 ;;
    esac
done
if [ ${#archs[@]} -eq 0 ]; then
    read -r -a archs <<<"${QUESSA_ARCHS:-x86_64 arm64 armhf}"
fi
build_root=${QUESSA_BUILD_ROOT:-$root/build}
release_dir=${QUESSA_RELEASE_DIR:-$root/out/release}
jobs=${QUESSA_JOBS:-$(nproc)}
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}

if [ $build = 1 ]; then
    # shellcheck source=scripts/lib/common.sh
    source "$root/scripts/lib/common.sh"
    quessa_bootstrap_once "$root" || { echo "bootstrap failed" >&2; exit 1; }
fi

mkdir -p "$release_dir"
version=
for arch in "${archs[@]}"; do
    dir=$build_root/$arch
    if [ $build = 1 ]; then
        toolchain=()
        case $arch in
            arm64 | armhf) toolchain=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$arch.cmake") ;;
        esac
        mkdir -p "$dir"
        echo "==> $arch: configure and build (Release) in $dir"
        cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release "${toolchain[@]}" >"$dir/release-configure.log" 2>&1 ||
            { cat "$dir/release-configure.log" >&2; exit 1; }
        cmake --build "$dir" -j "$jobs" --target quessa >"$dir/release-build.log" 2>&1 ||
            { grep -E "error|Error" -A3 "$dir/release-build.log" | head -60 >&2; exit 1; }
    fi
    [ "$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$dir/CMakeCache.txt")" = Release ] ||
        { echo "$dir is not a Release tree" >&2; exit 1; }
    echo "==> $arch: archive"
    archive=$("$root/scripts/release-archive.sh" "$dir" "$release_dir")
    ls -l "$archive"
    # Paths of the build machine have no business in a released library.
    found=$(tar -xOf "$archive" | grep -a -c -F -e "$root" -e "$dir" || true)
    if [ "$found" != 0 ]; then
        echo "warning: $archive contains a path of this build machine ($root)" >&2
    fi
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
done

(
    cd "$release_dir"
    shopt -s nullglob
    archives=(quessa-"$version"-linux-*.tar.xz)
    sha256sum "${archives[@]}" >SHA256SUMS.tmp
    mv SHA256SUMS.tmp SHA256SUMS
    echo "==> $release_dir/SHA256SUMS"
    cat SHA256SUMS
)
