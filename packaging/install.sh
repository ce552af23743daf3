#!/bin/sh
# Installs the Quessa plug-ins of this archive into the folders plug-in hosts search, or
# removes them again. POSIX sh and coreutils only, so it runs on any Linux userland.
# The release script writes this archive's version and architecture into the two lines below.
set -eu

version='@VERSION@'
archive_arch='@ARCH@'

program=${0##*/}
formats='lv2 vst3 clap vst'
nl='
'

usage() {
    cat <<EOF
Usage: ./$program [--system | --prefix DIR] [--uninstall] [--arch ARCH] [--force]

Installs Quessa $version for Linux $archive_arch: the LV2, VST 3, CLAP and VST 2.x plug-ins.

  (no option)     for the current user: ~/.lv2, ~/.vst3, ~/.clap and ~/.vst
  --system        for every user: /usr/local/lib/lv2, /usr/local/lib/vst3,
                  /usr/local/lib/clap and /usr/local/lib/vst (run it as root)
  --prefix DIR    into DIR/lib/lv2, DIR/lib/vst3, DIR/lib/clap and DIR/lib/vst
  --uninstall     removes what this installer put into those folders (the same
                  option, --system or --prefix DIR, as when installing)
  --arch ARCH     install for ARCH (x86_64, arm64 or armhf) instead of the
                  architecture of this system's programs (read from /bin/sh)
  --force         with --system: install although the Debian package quessa is
                  installed
  --help          this text

What it installed is listed in ~/.local/share/quessa/installed (user),
/usr/local/share/quessa/installed (--system) or DIR/share/quessa/installed
(--prefix); --uninstall removes exactly what that list names. Running it again
leaves an installed copy as it is; a newer version replaces an older one.
With DESTDIR set, every path is taken below that folder (for preparing images).
EOF
}

say() {
    printf '%s\n' "$*"
}

die() {
    printf '%s: %s\n' "$program" "$*" >&2
    exit 1
}

usage_error() {
    printf '%s: %s (see --help)\n' "$program" "$*" >&2
    exit 2
}

scope=user
system=0
prefix=
uninstall=0
force=0
arch_override=
while [ $# -gt 0 ]; do
    case $1 in
        --system)
            scope=system
            system=1
            ;;
        --prefix)
            [ $# -ge 2 ] || usage_error "--prefix needs a folder"
            scope=prefix
            prefix=$2
            shift
            ;;
        --prefix=*)
            scope=prefix
            prefix=${1#--prefix=}
            ;;
        --arch)
            [ $# -ge 2 ] || usage_error "--arch needs an architecture (x86_64, arm64 or armhf)"
            arch_override=$2
            shift
            ;;
        --arch=*) arch_override=${1#--arch=} ;;
        --uninstall) uninstall=1 ;;
        --force) force=1 ;;
        -h | --help)
            usage
            exit 0
            ;;
        *) usage_error "unknown option '$1'" ;;
    esac
    shift
done

if [ "$scope" = prefix ]; then
    [ "$system" = 0 ] || usage_error "--system and --prefix exclude each other"
    [ -n "$prefix" ] || usage_error "--prefix needs a folder"
    case $prefix in
        /*) ;;
        *) prefix=$(pwd)/$prefix ;;
    esac
fi
case $arch_override in
    '' | x86_64 | arm64 | armhf) ;;
    *) usage_error "unknown architecture '$arch_override' (x86_64, arm64 or armhf)" ;;
esac

# The folders of the scope, as the user sees them ($DESTDIR is put before them when acting).
case $scope in
    user)
        [ -n "${HOME:-}" ] || die "HOME is not set: cannot tell where to install for this user"
        folder_lv2=$HOME/.lv2
        folder_vst3=$HOME/.vst3
        folder_clap=$HOME/.clap
        folder_vst=$HOME/.vst
        manifest=$HOME/.local/share/quessa/installed
        scope_text="for this user"
        scope_option=
        ;;
    system | prefix)
        base=/usr/local
        scope_text="for every user"
        scope_option=" --system"
        if [ "$scope" = prefix ]; then
            base=${prefix%/}
            scope_text="into $prefix"
            scope_option=" --prefix $prefix"
        fi
        folder_lv2=$base/lib/lv2
        folder_vst3=$base/lib/vst3
        folder_clap=$base/lib/clap
        folder_vst=$base/lib/vst
        manifest=$base/share/quessa/installed
        ;;
esac
dest=${DESTDIR:-}
dest=${dest%/}
manifest_folder=${manifest%/*}

# folder_of FORMAT: the scope's folder for that plug-in format.
folder_of() {
    case $1 in
        lv2) printf '%s' "$folder_lv2" ;;
        vst3) printf '%s' "$folder_vst3" ;;
        clap) printf '%s' "$folder_clap" ;;
        vst) printf '%s' "$folder_vst" ;;
    esac
}

format_name() {
    case $1 in
        lv2) printf 'LV2' ;;
        vst3) printf 'VST 3' ;;
        clap) printf 'CLAP' ;;
        vst) printf 'VST 2.x' ;;
    esac
}

# valid_entry FORMAT NAME: whether a manifest line names a plug-in in one of the folders.
valid_entry() {
    case $1 in lv2 | vst3 | clap | vst) ;; *) return 1 ;; esac
    case $2 in '' | . | .. | */*) return 1 ;; esac
    return 0
}

# The manifest: "version V", "arch A", "file FORMAT NAME" for each installed plug-in and
# "made FOLDER" for each folder the installer created (parents first).
old_version=
old_arch=
old_files=
old_made=
read_manifest() {
    [ -f "$dest$manifest" ] || return 0
    while IFS= read -r line || [ -n "$line" ]; do
        case $line in
            'version '*) old_version=${line#version } ;;
            'arch '*) old_arch=${line#arch } ;;
            'file '*)
                entry=${line#file }
                if valid_entry "${entry%% *}" "${entry#* }"; then
                    old_files=$old_files$entry$nl
                else
                    say "ignored a line of $manifest: $line" >&2
                fi
                ;;
            'made /'*) old_made=$old_made${line#made }$nl ;;
        esac
    done <"$dest$manifest"
}

# writable FOLDER: whether FOLDER, or the nearest folder above it that exists, can be written.
writable() {
    path=$1
    while [ ! -e "$path" ] && [ ! -L "$path" ]; do
        path=$(dirname -- "$path")
    done
    [ -d "$path" ] && [ -w "$path" ]
}

# make_folder FOLDER: creates FOLDER and the folders above it that are missing, noting each
# in $made_now so that --uninstall removes them again when they are empty.
made_now=
make_folder() {
    if [ -d "$1" ]; then
        return 0
    fi
    make_folder "$(dirname -- "$1")" || return 1
    if [ "$scope" = user ]; then
        mkdir "$1" || return 1
    else
        mkdir -m 755 "$1" || return 1
    fi
    made_now=$made_now${1#"$dest"}$nl
}

# signature PATH NAME: one line per entry of the file or folder PATH: kind, name, content.
signature() (
    if [ -L "$1" ]; then
        say "link $2"
    elif [ -d "$1" ]; then
        say "folder $2"
        for entry in "$1"/* "$1"/.[!.]* "$1"/..?*; do
            if [ -e "$entry" ] || [ -L "$entry" ]; then
                signature "$entry" "$2/${entry##*/}"
            fi
        done
    elif [ -f "$1" ]; then
        sum=$(sha256sum <"$1")
        say "file $2 ${sum%% *}"
    else
        say "other $2"
    fi
)

# replace SOURCE TARGET: puts a copy of SOURCE at TARGET without ever leaving a partial copy
# there: the copy is made beside it as TARGET.new, the old one moved aside to TARGET.old, the
# new one renamed into place, then the old one deleted. Prints what it did.
replace() {
    src=$1 dst=$2
    if [ -e "$dst" ] && [ ! -L "$dst" ] && [ "$(signature "$src" .)" = "$(signature "$dst" .)" ]; then
        say "  unchanged  ${dst#"$dest"}"
        return 0
    fi
    rm -rf -- "$dst.new" "$dst.old" || return 1
    if ! cp -R -- "$src" "$dst.new" || ! chmod -R u+w,a+rX,go-w -- "$dst.new"; then
        rm -rf -- "$dst.new"
        return 1
    fi
    action=installed
    if [ -e "$dst" ] || [ -L "$dst" ]; then
        action=replaced
        if ! mv -- "$dst" "$dst.old"; then
            rm -rf -- "$dst.new"
            return 1
        fi
    fi
    if ! mv -- "$dst.new" "$dst"; then
        if [ -e "$dst.old" ]; then
            mv -- "$dst.old" "$dst"
        fi
        rm -rf -- "$dst.new"
        return 1
    fi
    rm -rf -- "$dst.old"
    say "  $action  ${dst#"$dest"}"
}

# write_manifest FILES MADE: writes the list (through a temporary file renamed into place),
# leaving it untouched when it already says the same.
write_manifest() {
    text="# Quessa plug-ins installed by install.sh; '$program --uninstall$scope_option' removes them.
version $version
arch $machine
"
    while IFS= read -r entry; do
        [ -z "$entry" ] || text="${text}file $entry$nl"
    done <<EOF
$1
EOF
    while IFS= read -r folder; do
        [ -z "$folder" ] || text="${text}made $folder$nl"
    done <<EOF
$2
EOF
    if [ -f "$dest$manifest" ] && [ "$(cat "$dest$manifest"; printf x)" = "${text}x" ]; then
        return 0
    fi
    make_folder "$dest$manifest_folder" || return 1
    printf '%s' "$text" >"$dest$manifest.new" && chmod 644 -- "$dest$manifest.new" &&
        mv -- "$dest$manifest.new" "$dest$manifest"
}

# Folders the installer made and that are empty again, deepest first.
remove_made_folders() {
    reversed=
    while IFS= read -r folder; do
        [ -z "$folder" ] || reversed=$folder$nl$reversed
    done <<EOF
$1
EOF
    while IFS= read -r folder; do
        if [ -n "$folder" ] && [ -d "$dest$folder" ]; then
            rmdir -- "$dest$folder" 2>/dev/null || true
        fi
    done <<EOF
$reversed
EOF
}

# machine_arch: the architecture of this system's programs, from the ELF header of /bin/sh
# (QUESSA_MACHINE_PROBE names another program to read): the userland's, which on a 32-bit
# system with a 64-bit kernel differs from what uname -m says.
machine_arch() {
    probe=${QUESSA_MACHINE_PROBE:-/bin/sh}
    header=$(od -An -v -tu1 -N20 -- "$probe" 2>/dev/null) || return 1
    # shellcheck disable=SC2086 # the header's bytes, one word each
    set -- $header
    [ $# -eq 20 ] && [ "$1" = 127 ] && [ "$2" = 69 ] && [ "$3" = 76 ] && [ "$4" = 70 ] || return 1
    [ "$6" = 1 ] || {
        say "big-endian"
        return 0
    }
    case $5:$((${19} + 256 * ${20})) in
        2:62) say x86_64 ;;
        2:183) say arm64 ;;
        1:40)
            # e_flags bit 0x400: the hard-float calling convention (armhf) rather than armel's.
            flags=$(od -An -v -tu1 -j37 -N1 -- "$probe") || return 1
            if [ $((flags / 4 % 2)) = 1 ]; then say armhf; else say armel; fi
            ;;
        1:3) say i386 ;;
        *) say "ELF class $5, machine $((${19} + 256 * ${20}))" ;;
    esac
}

package_installed() {
    command -v dpkg-query >/dev/null 2>&1 || return 1
    status=$(dpkg-query -W -f='${Status}' quessa 2>/dev/null) || return 1
    [ "$status" = "install ok installed" ]
}

need_root_hint() {
    if [ "$scope" = system ] && [ "$(id -u)" != 0 ]; then
        say "$program: --system installs into /usr/local: run it as root (sudo ./$program --system)" >&2
    fi
}

# --uninstall: removes what the manifest lists, then the list, then the folders the installer
# made that are empty again.
if [ "$uninstall" = 1 ]; then
    read_manifest
    if [ ! -f "$dest$manifest" ]; then
        say "Quessa is not installed $scope_text (no $manifest): nothing to remove."
        exit 0
    fi
    if ! writable "$dest$manifest_folder"; then
        need_root_hint
        die "cannot write into $manifest_folder: nothing was removed"
    fi
    say "Removing Quessa${old_version:+ $old_version} $scope_text:"
    left=
    while IFS= read -r entry; do
        [ -n "$entry" ] || continue
        path=$dest$(folder_of "${entry%% *}")/${entry#* }
        if [ -e "$path" ] || [ -L "$path" ]; then
            if rm -rf -- "$path" "$path.new" "$path.old"; then
                say "  removed  ${path#"$dest"}"
            else
                say "  could not remove ${path#"$dest"}" >&2
                left=$left$entry$nl
            fi
        fi
    done <<EOF
$old_files
EOF
    if [ -n "$left" ]; then
        version=${old_version:-$version}
        machine=${old_arch:-unknown}
        write_manifest "$left" "$old_made"
        need_root_hint
        die "some plug-ins could not be removed; $manifest lists them"
    fi
    rm -f -- "$dest$manifest"
    rmdir -- "$dest$manifest_folder" 2>/dev/null || true
    remove_made_folders "$old_made"
    say "Done: every file this installer put there is removed."
    exit 0
fi

# Installing: the archive must be for this system's architecture.
here=$(cd -- "$(dirname -- "$0")" && pwd -P)
case $version:$archive_arch in
    *@*) die "this copy of install.sh is not from a release archive (no version written into it)" ;;
esac
if [ -n "$arch_override" ]; then
    machine=$arch_override
    machine_source="given with --arch"
else
    machine=$(machine_arch) ||
        die "cannot tell the architecture of this system's programs from ${QUESSA_MACHINE_PROBE:-/bin/sh}; give it with --arch (x86_64, arm64 or armhf)"
    machine_source="read from ${QUESSA_MACHINE_PROBE:-/bin/sh}"
fi
if [ "$machine" != "$archive_arch" ]; then
    case $machine in
        x86_64 | arm64 | armhf) wanted="Download quessa-$version-linux-$machine.tar.xz instead" ;;
        *) wanted="Quessa is built for x86_64, arm64 and armhf only" ;;
    esac
    die "this archive holds Quessa for $archive_arch, but this system runs $machine programs ($machine_source).
$wanted (a 32-bit Raspberry Pi OS runs armhf programs even on a 64-bit kernel),
or give --arch $archive_arch if the detection is wrong. Nothing was installed."
fi
for format in $formats; do
    [ -d "$here/$format" ] || die "the archive is incomplete: $here/$format is missing (unpack the whole archive)"
done

if [ "$scope" = system ] && package_installed; then
    if [ "$force" = 1 ]; then
        say "The Debian package quessa is installed (in /usr/lib); installing a second copy as asked (--force)."
    else
        die "the Debian package quessa is installed: it provides these plug-ins (in /usr/lib/lv2,
/usr/lib/vst3, /usr/lib/clap and /usr/lib/vst), and a second copy in /usr/local would make hosts
list Quessa twice. Upgrade the package instead, remove it first (sudo apt remove quessa), or give
--force. Nothing was installed."
    fi
fi

read_manifest

# Every folder must be writable before anything is copied, so that a refused folder leaves
# nothing changed.
refused=
for folder in "$folder_lv2" "$folder_vst3" "$folder_clap" "$folder_vst" "$manifest_folder"; do
    if ! writable "$dest$folder"; then
        refused="$refused $dest$folder"
    fi
done
if [ -n "$refused" ]; then
    need_root_hint
    die "cannot write into$refused (read-only, or not this user's): nothing was installed"
fi

if [ -n "$old_version" ] && [ "$old_version" != "$version" ]; then
    say "Replacing Quessa $old_version with Quessa $version ($machine) $scope_text:"
else
    say "Installing Quessa $version ($machine) $scope_text:"
fi
files=
failed=
# The list's folder first, so that the folders made for it are listed too.
make_folder "$dest$manifest_folder" || die "cannot create $manifest_folder: nothing was installed"
for format in $formats; do
    folder=$dest$(folder_of "$format")
    if ! make_folder "$folder"; then
        failed="$failed $folder"
        continue
    fi
    for item in "$here/$format"/*; do
        [ -e "$item" ] || continue
        name=${item##*/}
        if replace "$item" "$folder/$name"; then
            files="$files$format $name$nl"
        else
            failed="$failed $folder/$name"
        fi
    done
done

# What an older version installed and this one does not have any more goes.
while IFS= read -r entry; do
    [ -n "$entry" ] || continue
    case $nl$files in *"$nl$entry$nl"*) continue ;; esac
    path=$dest$(folder_of "${entry%% *}")/${entry#* }
    if [ -e "$path" ] || [ -L "$path" ]; then
        if rm -rf -- "$path"; then
            say "  removed  ${path#"$dest"} (not part of Quessa $version)"
        else
            files=$files$entry$nl
        fi
    fi
done <<EOF
$old_files
EOF

if ! write_manifest "$files" "$old_made$made_now"; then
    failed="$failed $manifest"
fi
if [ -n "$failed" ]; then
    die "could not install$failed (what is listed above as installed is in place; nothing is half-copied)"
fi

say "Hosts find the plug-ins in these folders:"
for format in $formats; do
    printf '  %-8s %s\n' "$(format_name "$format")" "$(folder_of "$format")"
done
case $scope in
    user)
        say "LV2, VST 3 and CLAP hosts search these folders by themselves. For VST 2.x, add $folder_vst"
        say "to the host's plug-in folders if it does not list it (or to VST_PATH / LXVST_PATH)."
        ;;
    system)
        say "LV2 and VST 3 hosts search /usr/local/lib/lv2 and /usr/local/lib/vst3 by themselves."
        say "CLAP hosts search only ~/.clap, /usr/lib/clap and the folders in CLAP_PATH: add"
        say "  export CLAP_PATH=/usr/local/lib/clap"
        say "to the profile (e.g. /etc/profile.d/clap.sh or ~/.profile). For VST 2.x, add /usr/local/lib/vst"
        say "to the host's plug-in folders if it does not list it (or to VST_PATH / LXVST_PATH)."
        ;;
    prefix)
        say "Hosts do not search these folders by themselves: add them to the host's plug-in folders, or"
        say "  export LV2_PATH=$folder_lv2:\$HOME/.lv2:/usr/local/lib/lv2:/usr/lib/lv2"
        say "  export CLAP_PATH=$folder_clap"
        say "  export LXVST_PATH=$folder_vst VST_PATH=$folder_vst"
        say "(VST 3 hosts take extra folders in their own settings only)."
        ;;
esac
if [ "$scope" != system ] && package_installed; then
    say "Note: the Debian package quessa is installed too; hosts may list Quessa twice."
fi
say "The list of what was installed is $manifest; '$program --uninstall$scope_option' removes it all."
