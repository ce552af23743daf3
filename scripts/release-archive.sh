#!/usr/bin/env bash
# Makes the release archive of one built tree:
#   OUT_DIR/quessa-<version>-linux-<arch>.tar.xz
# holding quessa-<version>-linux-<arch>/ with lv2/, vst3/, clap/ and vst/ (whatever
# `cmake --install <tree> --component plugin --strip` puts into the four plug-in folders, so
# the libraries are the bytes the Debian package of that tree carries), install.sh, README,
# LICENSE and copyright (the Debian package's: it names the notices of the interface
# declarations compiled into the VST 3 and CLAP editions). Prints the archive's path.
#
# Usage: scripts/release-archive.sh BUILD_TREE OUT_DIR
# The archive depends on nothing but the built files, this project's files and
# SOURCE_DATE_EPOCH (default: the date of the last commit), the modification time of every
# entry: the entries are sorted, owned by 0:0, their modes 0755 (folders, install.sh) or 0644,
# the tar format GNU's and xz's settings fixed (one thread), whatever the folder, umask, locale
# or time zone it runs in.
set -euo pipefail
export LC_ALL=C TZ=UTC

[ $# -eq 2 ] || { sed -n '2,10p' "$0" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
tree=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)

# cache_value NAME: a variable of the tree's CMake cache.
cache_value() {
    sed -n "s/^$1:[A-Z]*=//p" "$tree/CMakeCache.txt"
}
[ -f "$tree/CMakeCache.txt" ] || { echo "$tree is not a configured build tree" >&2; exit 1; }
version=$(cache_value CMAKE_PROJECT_VERSION)
deb_arch=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "\(.*\)")$/\1/p' "$tree/CPackConfig.cmake")
case $deb_arch in
    amd64) arch=x86_64 ;;
    arm64 | armhf) arch=$deb_arch ;;
    *) echo "$tree: unknown package architecture '$deb_arch'" >&2; exit 1 ;;
esac
[ -n "$version" ] || { echo "$tree: no project version in the cache" >&2; exit 1; }

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null) ||
        { echo "$root has no git history: set SOURCE_DATE_EPOCH (seconds since 1970)" >&2; exit 1; }
fi
case $SOURCE_DATE_EPOCH in
    '' | *[!0-9]*) echo "SOURCE_DATE_EPOCH must be a number of seconds, not '$SOURCE_DATE_EPOCH'" >&2; exit 1 ;;
esac

name=quessa-$version-linux-$arch
work=$(mktemp -d "${TMPDIR:-/tmp}/quessa-archive.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The install, staged: the prefix is fixed, so a folder variable relative to it lands in
# stage/usr/<folder>, an absolute one in stage/<folder>.
stage=$work/stage
DESTDIR=$stage cmake --install "$tree" --component plugin --strip --prefix /usr >"$work/install.log" ||
    { cat "$work/install.log" >&2; exit 1; }
top=$work/$name
mkdir -p "$top"
declare -A taken=()
for format in lv2 vst3 clap vst; do
    case $format in
        lv2) variable=QUESSA_LV2_DIR ;;
        vst3) variable=QUESSA_VST3_DIR ;;
        clap) variable=QUESSA_CLAP_DIR ;;
        vst) variable=QUESSA_VST_DIR ;;
    esac
    folder=$(cache_value "$variable")
    case $folder in
        /*) folder=$stage$folder ;;
        *) folder=$stage/usr/$folder ;;
    esac
    [ -d "$folder" ] || { echo "the install put nothing into the $format folder ($variable)" >&2; exit 1; }
    cp -R "$folder" "$top/$format"
    taken[$folder]=1
done
# Everything installed must have gone into the archive, the package's documents aside: a new
# kind of deliverable needs a place in the archive before it can be released.
while IFS= read -r -d '' file; do
    case $file in
        "$stage"/usr/share/doc/quessa/*) continue ;;
    esac
    inside=0
    for folder in "${!taken[@]}"; do
        case $file in "$folder"/*) inside=1 ;; esac
    done
    if [ $inside = 0 ]; then
        echo "the install put ${file#"$stage"} outside the four plug-in folders: the archive has no place for it" >&2
        exit 1
    fi
done < <(find "$stage" -type f -print0)

sed -e "s/@VERSION@/$version/g" -e "s/@ARCH@/$arch/g" "$root/packaging/install.sh" >"$top/install.sh"
sed -e "s/@VERSION@/$version/g" -e "s/@ARCH@/$arch/g" "$root/packaging/archive-README" >"$top/README"
cp "$root/LICENSE" "$top/LICENSE"
cp "$root/packaging/copyright" "$top/copyright"
find "$top" -type d -exec chmod 0755 {} +
find "$top" -type f -exec chmod 0644 {} +
chmod 0755 "$top/install.sh"

archive=$out/$name.tar.xz
tar --create --file=- --directory="$work" --format=gnu --sort=name \
    --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" "$name" |
    xz --format=xz --check=crc64 -6 --threads=1 >"$archive.tmp"
mv "$archive.tmp" "$archive"
echo "$archive"
