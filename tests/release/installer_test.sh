#!/usr/bin/env bash
# The release archive's install.sh, run as a user would run it: under dash, with nothing on PATH
# but coreutils (and the fakes a case puts before them), into temporary HOME, prefix and DESTDIR
# folders.
#
# Usage: installer_test.sh CASE ARCHIVE VERSION
#   user        files land in ~/.lv2, ~/.vst3, ~/.clap and ~/.vst, as the archive's README says
#   rerun       a second run changes nothing (no file, folder or time stamp)
#   uninstall   --uninstall leaves the folders as they were; foreign plug-ins beside survive
#   upgrade     a newer version replaces an older one, whose extra plug-in goes
#   prefix      --prefix DIR, --prefix=DIR and a relative DIR: DIR/lib/<format>, and back out
#   system      --system (below DESTDIR, umask 077): /usr/local/lib/<format>, readable by all
#   package     --system refuses while the Debian package quessa is installed, unless --force
#   arch        an archive for another architecture is refused; --arch overrides
#   machine     the architecture read from ELF headers (the cross toolchains' real libraries
#               and headers made here)
#   readonly    a read-only folder is reported and nothing is half-written (as an unprivileged
#               user: nobody when run as root)
#   options     --help, and wrong invocations refused without touching anything
# shellcheck disable=SC2088,SC2012 # "~/..." is text the files must show; ls lists plain names
set -euo pipefail
export LC_ALL=C

case_name=$1 archive=$2 version=$3
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"

fail() {
    echo "FAIL ($case_name): $*" >&2
    if [ -f "$work/out" ]; then
        echo "--- the installer's output:" >&2
        cat "$work/out" >&2
    fi
    exit 1
}

# Unpacks the archive into $work/<folder>; prints the path of its top folder.
unpack() {
    mkdir -p "$work/$1"
    tar -xf "$archive" -C "$work/$1"
    echo "$work/$1/$(tar -tf "$archive" | head -1 | cut -d/ -f1)"
}
top=$(unpack archive)
name=${top##*/}
arch=${name##*-linux-}

# PATH for the installer: coreutils only (the programs of Debian's coreutils package).
bin=$work/coreutils
mkdir "$bin"
if command -v dpkg-query >/dev/null; then
    while IFS= read -r program; do
        case $program in
            /bin/* | /usr/bin/*) [ -x "$program" ] && ln -sf "$program" "$bin/${program##*/}" ;;
        esac
    done < <(dpkg-query -L coreutils)
fi
if [ ! -x "$bin/od" ] || [ ! -x "$bin/cp" ]; then
    echo "note: coreutils' file list is not available; the installer gets the full PATH"
    bin=$PATH
fi
shell=$(command -v dash || echo /bin/sh)
fakes=$work/fakes
mkdir "$fakes"

# install_sh [VAR=VALUE...] -- ARGUMENTS: runs the install.sh of $top_used from $work in a clean
# environment with HOME=$work/home; output in $work/out, status in $status.
top_used=$top
install_sh() {
    local settings=()
    while [ "$1" != -- ]; do
        settings+=("$1")
        shift
    done
    shift
    status=0
    (cd "$work" && env -i HOME="$work/home" PATH="$fakes:$bin" "${settings[@]}" \
        "$shell" "$top_used/install.sh" "$@") >"$work/out" 2>&1 || status=$?
}
expect_status() {
    [ "$status" = "$1" ] || fail "install.sh ${*:2} exited with $status, expected $1"
}
expect_output() {
    grep -qF -- "$1" "$work/out" || fail "the output does not say '$1'"
}

# snapshot DIR [times]: every entry below DIR with kind, mode, size and content; files with
# inode and modification time, and with "times" the folders' times as well.
snapshot() {
    [ -d "$1" ] || { echo "(no $1)"; return; }
    (
        cd "$1"
        if [ "${2:-}" = times ]; then
            find . -printf '%y %m %s %i %T@ %p\n'
        else
            find . \( -type d -printf '%y %m %p\n' \) -o \( -printf '%y %m %s %i %T@ %p\n' \)
        fi | sort
        find . -type f -exec sha256sum {} + | sort
    )
}

# The installed plug-ins of the archive TOP, each "FORMAT/NAME".
plugins_of() {
    (cd "$1" && for format in lv2 vst3 clap vst; do ls -d "$format"/*; done)
}

# expect_installed FOLDER_OF_LV2 FOLDER_OF_VST3 FOLDER_OF_CLAP FOLDER_OF_VST [TOP]: each
# plug-in of the archive is in its folder, the same bytes.
expect_installed() {
    local source=${5:-$top} format folder plugin
    for format in lv2 vst3 clap vst; do
        case $format in lv2) folder=$1 ;; vst3) folder=$2 ;; clap) folder=$3 ;; vst) folder=$4 ;; esac
        for plugin in "$source/$format"/*; do
            [ -e "$folder/${plugin##*/}" ] || fail "${plugin##*/} is not in $folder"
            diff -r "$plugin" "$folder/${plugin##*/}" >/dev/null || fail "$folder/${plugin##*/} differs from the archive's"
        done
    done
}
home=$work/home
user_folders=("$home/.lv2" "$home/.vst3" "$home/.clap" "$home/.vst")

case $case_name in
user)
    mkdir "$home"
    install_sh -- && expect_status 0
    expect_installed "${user_folders[@]}"
    for path in .lv2/quessa.lv2/manifest.ttl .lv2/quessa.lv2/quessa.so .lv2/quessa.lv2/quessa.ttl \
        .clap/quessa.clap .vst/quessa.so; do
        [ -f "$home/$path" ] || fail "~/$path is missing"
    done
    case $arch in
        x86_64) machines=x86_64-linux ;;
        arm64) machines=aarch64-linux ;;
        armhf) machines="armv7l-linux armv8l-linux" ;;
    esac
    for machine in $machines; do
        [ -f "$home/.vst3/Quessa.vst3/Contents/$machine/Quessa.so" ] || fail "the VST 3 bundle has no $machine library"
    done
    manifest=$home/.local/share/quessa/installed
    [ -f "$manifest" ] || fail "no list of what was installed in ~/.local/share/quessa"
    grep -qx "version $version" "$manifest" || fail "the list does not name version $version"
    [ "$(grep -c '^file ' "$manifest")" = "$(plugins_of "$top" | wc -l)" ] || fail "the list does not name every plug-in"
    for folder in "${user_folders[@]}"; do
        expect_output "$folder"
        grep -qF "~/${folder##*/}" "$top/README" || fail "the archive's README does not name ~/${folder##*/}"
    done
    expect_output "installed  $home/.lv2/quessa.lv2"
    ;;

rerun)
    mkdir "$home"
    install_sh -- && expect_status 0
    before=$(snapshot "$home" times)
    install_sh -- && expect_status 0
    [ "$(snapshot "$home" times)" = "$before" ] || fail "the second run changed:$(printf '\n')$(diff <(echo "$before") <(snapshot "$home" times))"
    [ "$(grep -c '^  unchanged ' "$work/out")" = "$(plugins_of "$top" | wc -l)" ] || fail "the second run does not report every plug-in unchanged"
    ;;

uninstall)
    # Another vendor's plug-ins beside, and ~/.local/share in use; ~/.clap does not exist yet.
    mkdir -p "$home/.lv2/other.lv2" "$home/.vst3" "$home/.vst" "$home/.local/share/other"
    echo '@prefix lv2: <http://lv2plug.in/ns/lv2core#> .' >"$home/.lv2/other.lv2/manifest.ttl"
    echo other >"$home/.vst/other.so"
    echo kept >"$home/.local/share/other/state"
    before=$(snapshot "$home")
    install_sh -- && expect_status 0
    echo another >"$home/.clap/other.clap" # installed by the user after Quessa
    install_sh -- --uninstall && expect_status 0 --uninstall
    expect_output "removed  $home/.clap/quessa.clap"
    [ -f "$home/.clap/other.clap" ] || fail "--uninstall removed a foreign plug-in"
    rm "$home/.clap/other.clap"
    rmdir "$home/.clap"
    after=$(snapshot "$home")
    [ "$after" = "$before" ] || fail "--uninstall left the folders changed:$(printf '\n')$(diff <(echo "$before") <(echo "$after"))"
    install_sh -- --uninstall && expect_status 0 --uninstall
    expect_output "nothing to remove"
    ;;

upgrade)
    # An older release: another version, one library with other bytes, and a plug-in the
    # current release does not have any more.
    old=$(unpack old)
    sed -i "s/^version='.*'/version='1.0.0'/" "$old/install.sh"
    printf 'older' >>"$old/vst/quessa.so"
    cp "$old/clap/quessa.clap" "$old/vst/quessa-legacy.so"
    mkdir "$home"
    top_used=$old
    install_sh -- && expect_status 0
    [ -f "$home/.vst/quessa-legacy.so" ] || fail "the older release's extra plug-in was not installed"
    top_used=$top
    install_sh -- && expect_status 0
    expect_output "Replacing Quessa 1.0.0 with Quessa $version"
    expect_output "replaced  $home/.vst/quessa.so"
    expect_output "removed  $home/.vst/quessa-legacy.so"
    [ ! -e "$home/.vst/quessa-legacy.so" ] || fail "the older release's extra plug-in is still there"
    expect_installed "${user_folders[@]}"
    [ "$(ls -A "$home/.vst" | tr '\n' ' ')" = "$(ls -A "$top/vst" | tr '\n' ' ')" ] || fail "~/.vst holds $(ls -A "$home/.vst")"
    grep -qx "version $version" "$home/.local/share/quessa/installed" || fail "the list still names the older version"
    install_sh -- --uninstall && expect_status 0 --uninstall
    [ -z "$(ls -A "$home")" ] || fail "--uninstall after an upgrade left $(cd "$home" && find . -mindepth 1)"
    ;;

prefix)
    mkdir "$home"
    # spelling|the prefix as the installer sees it (relative ones from $work)
    for spelling in "--prefix $work/p1|$work/p1" "--prefix=$work/p2|$work/p2" "--prefix p3|$work/p3"; do
        read -r -a arguments <<<"${spelling%|*}"
        prefix=${spelling#*|}
        install_sh -- "${arguments[@]}"
        expect_status 0 "${arguments[@]}"
        expect_installed "$prefix/lib/lv2" "$prefix/lib/vst3" "$prefix/lib/clap" "$prefix/lib/vst"
        [ -f "$prefix/share/quessa/installed" ] || fail "no list in $prefix/share/quessa"
        expect_output "export CLAP_PATH=$prefix/lib/clap"
        [ -z "$(ls -A "$home")" ] || fail "${arguments[*]} wrote into HOME"
        install_sh -- --uninstall "${arguments[@]}"
        expect_status 0 --uninstall "${arguments[@]}"
        [ ! -e "$prefix" ] || fail "--uninstall ${arguments[*]} left $(cd "$prefix" && find .)"
        echo "${arguments[*]}: installed into $prefix/lib/<format> and removed again"
    done
    ;;

system)
    root=$work/root
    mkdir "$home" "$root"
    umask 077
    install_sh DESTDIR="$root" -- --system && expect_status 0 --system
    umask 022
    base=$root/usr/local/lib
    expect_installed "$base/lv2" "$base/vst3" "$base/clap" "$base/vst"
    [ -f "$root/usr/local/share/quessa/installed" ] || fail "no list in /usr/local/share/quessa"
    unreadable=$(find "$root/usr/local" \( -type d ! -perm 0755 \) -o \( -type f ! -perm 0644 \))
    [ -z "$unreadable" ] || fail "under umask 077, these are not 0755 folders or 0644 files: $unreadable"
    expect_output "export CLAP_PATH=/usr/local/lib/clap"
    expect_output "  CLAP     /usr/local/lib/clap"
    [ -z "$(ls -A "$home")" ] || fail "--system wrote into HOME"
    install_sh DESTDIR="$root" -- --uninstall --system && expect_status 0 --uninstall --system
    [ -z "$(ls -A "$root")" ] || fail "--uninstall --system left $(cd "$root" && find . -mindepth 1)"
    ;;

package)
    # dpkg-query's status of quessa | arguments | exit status | what the output says
    while IFS='|' read -r package_status arguments want said; do
        rm -rf "$home" "$work/root"
        mkdir "$home" "$work/root"
        printf '#!/bin/sh\nprintf "%%s" "%s"\n' "$package_status" >"$fakes/dpkg-query"
        chmod 755 "$fakes/dpkg-query"
        read -r -a words <<<"$arguments"
        install_sh DESTDIR="$work/root" -- "${words[@]}"
        expect_status "$want" "${words[@]}"
        expect_output "$said"
        if [ "$want" != 0 ] && [ -n "$(find "$work/root" "$home" -mindepth 1)" ]; then
            fail "the refused install wrote $(cd "$work" && find root home -mindepth 1)"
        fi
        echo "package '$package_status', $arguments: status $status, says '$said'"
    done <<EOF
install ok installed|--system|1|the Debian package quessa is installed
install ok installed|--system --force|0|installing a second copy as asked (--force)
deinstall ok config-files|--system|0|  installed  /usr/local/lib/clap/quessa.clap
install ok installed||0|the Debian package quessa is installed too
EOF
    ;;

arch)
    mkdir "$home"
    others=()
    for other in x86_64 arm64 armhf; do [ "$other" = "$arch" ] || others+=("$other"); done
    for other in "${others[@]}"; do
        # The same archive, labelled for another architecture.
        foreign=$(unpack "as-$other")
        sed -i "s/^archive_arch='.*'/archive_arch='$other'/" "$foreign/install.sh"
        top_used=$foreign
        install_sh -- && expect_status 1
        expect_output "this archive holds Quessa for $other, but this system runs $arch programs"
        expect_output "quessa-$version-linux-$arch.tar.xz"
        expect_output "Nothing was installed"
        [ -z "$(ls -A "$home")" ] || fail "the refused archive wrote into HOME"
        install_sh -- --arch "$arch" && expect_status 1 --arch "$arch"
        install_sh -- --arch "$other" && expect_status 0 --arch "$other"
        expect_installed "${user_folders[@]}" "$foreign"
        grep -qx "arch $other" "$home/.local/share/quessa/installed" || fail "the list does not say arch $other"
        install_sh -- --uninstall && expect_status 0 --uninstall
        echo "the archive labelled $other: refused on $arch, installed with --arch $other"
    done
    ;;

machine)
    mkdir "$home"
    # shellcheck disable=SC2059 # the format is the byte's octal escape
    byte() { printf "\\$(printf '%03o' "$1")"; }
    # elf CLASS MACHINE FLAGS FILE: the first 40 bytes of a little-endian ELF file.
    elf() {
        {
            printf '\177ELF'
            byte "$1"
            byte 1 && byte 1
            head -c 9 /dev/zero
            byte 3 && byte 0
            byte $(($2 % 256)) && byte $(($2 / 256))
            head -c 16 /dev/zero
            for shift in 0 8 16 24; do byte $((($3 >> shift) & 255)); done
        } >"$4"
    }
    elf 2 62 0 "$work/x86_64.elf"
    elf 2 183 0 "$work/arm64.elf"
    elf 1 40 0x05000400 "$work/armhf.elf"
    elf 1 40 0x05000200 "$work/armel.elf"
    elf 1 3 0 "$work/i386.elf"
    echo '#!/bin/sh' >"$work/script.txt"
    # probe | the architecture it must be read as ("" = cannot tell)
    while IFS='|' read -r probe want; do
        [ -e "$probe" ] || { echo "$probe: not on this machine, left out"; continue; }
        rm -rf "$home" && mkdir "$home"
        install_sh QUESSA_MACHINE_PROBE="$probe" --
        if [ -z "$want" ]; then
            expect_status 1
            expect_output "cannot tell the architecture"
        elif [ "$want" = "$arch" ]; then
            expect_status 0
        else
            expect_status 1
            expect_output "this system runs $want programs"
        fi
        echo "$probe: read as ${want:-unknown}"
    done <<EOF
$work/x86_64.elf|x86_64
$work/arm64.elf|arm64
$work/armhf.elf|armhf
$work/armel.elf|armel
$work/i386.elf|i386
$work/script.txt|
/usr/aarch64-linux-gnu/lib/libc.so.6|arm64
/usr/arm-linux-gnueabihf/lib/libc.so.6|armhf
/bin/sh|$(case $(uname -m) in x86_64) echo x86_64 ;; aarch64) echo arm64 ;; *) echo armhf ;; esac)
EOF
    ;;

readonly)
    if [ "$(id -u)" = 0 ]; then
        command -v setpriv >/dev/null || { echo "setpriv is missing: cannot run as an unprivileged user; skipped"; exit 77; }
        as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    else
        as_user=()
    fi
    chmod -R a+rX "$work"
    mkdir -p "$home/.vst3"
    [ "$(id -u)" != 0 ] || chown -R 65534:65534 "$home"
    install_unprivileged() {
        status=0
        "${as_user[@]}" env -i HOME="$home" PATH="$fakes:$bin" "$shell" "$top_used/install.sh" "$@" \
            >"$work/out" 2>&1 || status=$?
    }
    # A fresh install with ~/.vst3 read-only: refused before anything is copied.
    chmod 555 "$home/.vst3"
    before=$(snapshot "$home" times)
    install_unprivileged && expect_status 1
    expect_output "cannot write into $home/.vst3"
    expect_output "nothing was installed"
    [ "$(snapshot "$home" times)" = "$before" ] || fail "the refused install changed HOME: $(cd "$home" && find .)"
    # An installed copy, then a newer version while ~/.vst3 is read-only: the old one stays whole.
    chmod 755 "$home/.vst3"
    install_unprivileged && expect_status 0
    newer=$(unpack newer)
    chmod -R a+rX "$work/newer"
    sed -i "s/^version='.*'/version='9.9.9'/" "$newer/install.sh"
    printf 'newer' >>"$newer/vst3/Quessa.vst3/Contents/$(ls "$newer/vst3/Quessa.vst3/Contents" | head -1)/Quessa.so"
    printf 'newer' >>"$newer/clap/quessa.clap"
    chmod 555 "$home/.vst3"
    before=$(snapshot "$home" times)
    top_used=$newer
    install_unprivileged && expect_status 1
    expect_output "cannot write into $home/.vst3"
    [ "$(snapshot "$home" times)" = "$before" ] || fail "the refused upgrade changed HOME"
    # --uninstall with ~/.clap read-only: what can go goes, the list keeps the rest.
    chmod 755 "$home/.vst3"
    chmod 555 "$home/.clap"
    install_unprivileged --uninstall && expect_status 1 --uninstall
    expect_output "could not remove $home/.clap/quessa.clap"
    [ -f "$home/.clap/quessa.clap" ] || fail "--uninstall removed a plug-in from a read-only folder"
    [ ! -e "$home/.lv2/quessa.lv2" ] || fail "--uninstall did not remove what it could"
    grep -qx "file clap quessa.clap" "$home/.local/share/quessa/installed" || fail "the list lost the plug-in left behind"
    [ "$(grep -c '^file ' "$home/.local/share/quessa/installed")" = 1 ] || fail "the list still names removed plug-ins"
    chmod 755 "$home/.clap"
    install_unprivileged --uninstall && expect_status 0 --uninstall
    [ "$(cd "$home" && find . -mindepth 1)" = ./.vst3 ] || fail "--uninstall left $(cd "$home" && find . -mindepth 1)"
    echo "read-only folders reported to user $("${as_user[@]}" id -u)"
    ;;

options)
    mkdir "$home"
    install_sh -- --help && expect_status 0 --help
    for option in --system --prefix --uninstall --arch --force "~/.local/share/quessa/installed"; do
        expect_output "$option"
    done
    # arguments | what the refusal says
    while IFS='|' read -r arguments said; do
        read -r -a words <<<"$arguments"
        install_sh -- "${words[@]}"
        expect_status 2 "${words[@]}"
        expect_output "$said"
        [ -z "$(ls -A "$home")" ] || fail "install.sh $arguments wrote into HOME"
    done <<EOF
--bogus|unknown option '--bogus'
--prefix|--prefix needs a folder
--prefix=|--prefix needs a folder
--arch|--arch needs an architecture
--arch sparc|unknown architecture 'sparc'
--system --prefix /tmp/x|--system and --prefix exclude each other
EOF
    # The repository's copy carries no version: it is not an installer by itself.
    top_used=$work/source
    mkdir -p "$top_used"
    sed -e "s/^version='.*'/version='@VERSION@'/" "$top/install.sh" >"$top_used/install.sh"
    install_sh -- && expect_status 1
    expect_output "not from a release archive"
    ;;

*)
    fail "unknown case"
    ;;
esac
echo "ok: $case_name"
