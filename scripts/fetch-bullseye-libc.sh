#!/usr/bin/env bash
# Fetches the C library of Debian 11 ("bullseye"): the packages libc6 and
# libc6-dev of bullseye main, for each architecture asked for, and unpacks them
# into a cached root per architecture:
#
#   ${QUESSA_BULLSEYE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quessa/bullseye}/<arch>
#
# A root that is already complete is reused without any network access. The
# compatibility test links its C host against such a root and runs it with
# that root's dynamic loader (natively on x86-64, under qemu-user -L <root> on
# the ARM architectures).
#
# apt-get runs with a private configuration, sources list, lists folder, state
# and cache: the machine's apt setup is neither read nor changed. Proxies come
# from the usual http_proxy environment. Parallel callers wait for each other
# (one lock per architecture).
#
# Usage: scripts/fetch-bullseye-libc.sh [--quiet] ARCH...
#   ARCH: x86_64 (or amd64), arm64 (or aarch64), armhf
# Prints the root of each architecture, one per line, on standard output.
# Environment: QUESSA_BULLSEYE_CACHE (cache folder), QUESSA_DEBIAN_MIRROR
# (archive to use; default: the Debian archives the machine's own apt sources
# name, in their order, as scripts/apt-archives.sh reads them).
set -euo pipefail

quiet=0
archs=()
for arg in "$@"; do
    case $arg in
        --quiet) quiet=1 ;;
        -h | --help)
            sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
            exit 0
            ;;
        *) archs+=("$arg") ;;
    esac
done
if [ ${#archs[@]} -eq 0 ]; then
    echo "usage: $0 [--quiet] x86_64|arm64|armhf..." >&2
    exit 2
fi

cache=${QUESSA_BULLSEYE_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/quessa/bullseye}
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
packages=(libc6 libc6-dev)

say() {
    if [ "$quiet" = 0 ]; then
        echo "fetch-bullseye-libc: $*" >&2
    fi
}
fail() {
    echo "fetch-bullseye-libc: error: $*" >&2
    exit 1
}

for tool in apt-get dpkg-deb flock; do
    command -v "$tool" >/dev/null || fail "$tool is missing (Debian's apt, dpkg and util-linux)"
done
[ -r "$keyring" ] || fail "$keyring is missing (package debian-archive-keyring)"

# Archives to try, in order: the one asked for, or the Debian archives the
# machine's own sources name (a mirror that carries bookworm also carries
# bullseye).
mirrors() {
    if [ -n "${QUESSA_DEBIAN_MIRROR:-}" ]; then
        echo "$QUESSA_DEBIAN_MIRROR"
        return
    fi
    "$(dirname "$0")/apt-archives.sh"
}

# Replaces each absolute symbolic link below $1 by a relative one that points
# to the same path inside $1, so that the root never leads back into the
# build machine's own /lib (the loader links of libc6 are absolute).
relativise_links() {
    local dir=$1 link target rel
    while IFS= read -r -d '' link; do
        target=$(readlink "$link")
        case $target in
            /*)
                rel=$(realpath -m --relative-to="$(dirname "$link")" "$dir$target")
                ln -sfn "$rel" "$link"
                ;;
        esac
    done < <(find "$dir" -type l -print0)
}

# True when the root below $1 was unpacked completely and still holds what the
# test needs: the loader, the shared libraries (dlopen still lives in libdl in
# glibc 2.31) and the files to link against them.
root_complete() {
    local root=$1 need
    [ -f "$root/.quessa-bullseye-libc" ] || return 1
    for need in "$loader" "lib/$triplet/libc.so.6" "lib/$triplet/libdl.so.2" \
        "lib/$triplet/libm.so.6" "usr/lib/$triplet/libc.so" "usr/lib/$triplet/libdl.so" \
        "usr/lib/$triplet/Scrt1.o" "usr/lib/$triplet/crti.o" "usr/lib/$triplet/crtn.o" \
        "usr/lib/$triplet/libc_nonshared.a"; do
        [ -e "$root/$need" ] || return 1
    done
}

fetch_arch() {
    local arch=$1 debarch
    case $arch in
        x86_64 | amd64) arch=x86_64 debarch=amd64 triplet=x86_64-linux-gnu
            loader=lib64/ld-linux-x86-64.so.2 ;;
        arm64 | aarch64) arch=arm64 debarch=arm64 triplet=aarch64-linux-gnu
            loader=lib/ld-linux-aarch64.so.1 ;;
        armhf) arch=armhf debarch=armhf triplet=arm-linux-gnueabihf
            loader=lib/ld-linux-armhf.so.3 ;;
        *) fail "unknown architecture '$arch' (x86_64, arm64 or armhf)" ;;
    esac
    local root=$cache/$arch
    if root_complete "$root"; then
        echo "$root"
        return
    fi

    mkdir -p "$cache"
    local lock_fd
    exec {lock_fd}>"$cache/.$arch.lock"
    flock -w 900 "$lock_fd" ||
        fail "timed out waiting for another fetch of $arch ($cache/.$arch.lock)"
    if root_complete "$root"; then # another caller finished it while we waited
        exec {lock_fd}>&-
        echo "$root"
        return
    fi

    local work=$cache/.work-$arch
    rm -rf "$work" "$root.partial"
    mkdir -p "$work/etc/parts" "$work/etc/preferences" "$work/state/lists/partial" \
        "$work/cache/archives/partial" "$work/debs" "$root.partial"
    : >"$work/state/status"
    # Everything apt reads comes from here; the machine's apt.conf.d, sources,
    # preferences and update hooks stay out.
    cat >"$work/etc/apt.conf" <<EOF
Dir::Etc::Parts "$work/etc/parts";
Dir::Etc::Main "/dev/null";
Dir::Etc::SourceList "$work/etc/sources.list";
Dir::Etc::SourceParts "$work/etc/parts";
Dir::Etc::Preferences "/dev/null";
Dir::Etc::PreferencesParts "$work/etc/preferences";
Dir::State "$work/state";
Dir::State::status "$work/state/status";
Dir::Cache "$work/cache";
APT::Architecture "$debarch";
APT::Architectures { "$debarch"; };
APT::Sandbox::User "$(id -un)";
Acquire::Languages "none";
Acquire::Retries "2";
Acquire::http::Timeout "20";
Debug::NoLocking "true";
EOF
    local apt=(env APT_CONFIG="$work/etc/apt.conf" apt-get -q -o Dpkg::Use-Pty=0)

    # Each archive gets two tries; apt itself retries each file twice more.
    local mirror ok=0 attempt tried=()
    while IFS= read -r mirror; do
        [ -n "$mirror" ] || continue
        tried+=("$mirror")
        echo "deb [signed-by=$keyring] $mirror bullseye main" >"$work/etc/sources.list"
        for attempt in 1 2; do
            say "$arch: reading the package list of bullseye from $mirror (attempt $attempt)"
            # apt-get update answers 0 even when an index failed; its W: and
            # E: lines tell.
            if "${apt[@]}" update >"$work/update.log" 2>&1 &&
                ! grep -qE '^(W|E): ' "$work/update.log"; then
                ok=1
                break 2
            fi
            sleep 5
        done
    done < <(mirrors)
    if [ ${#tried[@]} -eq 0 ]; then
        fail "the machine's apt sources name no Debian archive;" \
            "set QUESSA_DEBIAN_MIRROR to a reachable Debian archive"
    fi
    if [ "$ok" != 1 ]; then
        sed 's/^/    /' "$work/update.log" >&2
        fail "cannot read Debian 11 (bullseye) from ${tried[*]};" \
            "set QUESSA_DEBIAN_MIRROR to a reachable Debian archive"
    fi

    ok=0
    for attempt in 1 2 3; do
        say "$arch: downloading ${packages[*]} ($mirror, attempt $attempt)"
        if (cd "$work/debs" && "${apt[@]}" download "${packages[@]}") \
            >"$work/download.log" 2>&1; then
            ok=1
            break
        fi
        rm -f "$work"/debs/*
        sleep $((attempt * 5))
    done
    if [ "$ok" != 1 ]; then
        sed 's/^/    /' "$work/download.log" >&2
        fail "cannot download ${packages[*]} for $debarch from $mirror"
    fi

    local deb versions=""
    for deb in "$work"/debs/*.deb; do
        dpkg-deb -x "$deb" "$root.partial" || fail "cannot unpack $deb"
        versions+="$(dpkg-deb -f "$deb" Package)=$(dpkg-deb -f "$deb" Version) "
    done
    relativise_links "$root.partial"
    echo "bullseye $debarch: $versions" >"$root.partial/.quessa-bullseye-libc"
    root_complete "$root.partial" ||
        fail "the unpacked packages of $debarch lack a file the test needs ($root.partial)"

    rm -rf "$root"
    mv "$root.partial" "$root"
    rm -rf "$work"
    exec {lock_fd}>&-
    say "$arch: $versions-> $root"
    echo "$root"
}

triplet="" loader=""
for arch in "${archs[@]}"; do
    fetch_arch "$arch"
done
