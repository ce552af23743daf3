#!/usr/bin/env bash
# Checks of the release archive (scripts/release-archive.sh) of one build tree.
#
# Usage: archive_test.sh build ARCHIVE_DIR TREE SOURCE EPOCH
#        archive_test.sh contents ARCHIVE DEB VERSION ARCH EPOCH SOURCE TREE FOLDERS
#        archive_test.sh reproducible ARCHIVE TREE SOURCE EPOCH
#   build         makes the archive of TREE into ARCHIVE_DIR (the other checks' fixture)
#   contents      one top folder; entries sorted, owned by 0:0, modes 0755/0644, all dated EPOCH;
#                 the plug-in folders hold exactly the files of the Debian package DEB, byte for
#                 byte (FOLDERS: "lv2=/usr/lib/lv2 vst3=... clap=... vst=...", where the package
#                 has them); install.sh, README with this version and architecture, LICENSE,
#                 the package's copyright file; no path of the source or build folder in any file
#   reproducible  the archive step run from two copies of the project in other folders (other
#                 umask, locale, time zone and temporary folder) gives ARCHIVE's bytes
# shellcheck disable=SC2088,SC2012 # "~/..." is text the files must show; ls lists plain names
set -euo pipefail
export LC_ALL=C

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

mode=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

case $mode in
build)
    archive_dir=$1 tree=$2 source=$3 epoch=$4
    rm -rf "$archive_dir"
    SOURCE_DATE_EPOCH=$epoch "$source/scripts/release-archive.sh" "$tree" "$archive_dir"
    ;;

contents)
    archive=$1 deb=$2 version=$3 arch=$4 epoch=$5 source=$6 tree=$7 folders=$8
    name=quessa-$version-linux-$arch
    [ "$(basename "$archive")" = "$name.tar.xz" ] || fail "archive named $(basename "$archive"), expected $name.tar.xz"
    when=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
    declare -A last_child=()
    count=0
    while read -r perms owner size day time path; do
        count=$((count + 1))
        case $path in
            "$name/") ;;
            "$name/"*) ;;
            *) fail "entry $path is outside the top folder $name/" ;;
        esac
        [ "$owner" = 0/0 ] || fail "$path is owned by $owner, expected 0/0"
        [ "$day $time" = "$when" ] || fail "$path is dated $day $time, expected $when (SOURCE_DATE_EPOCH $epoch)"
        case $path in
            */) want=drwxr-xr-x ;;
            "$name/install.sh") want=-rwxr-xr-x ;;
            *) want=-rw-r--r-- ;;
        esac
        [ "$perms" = "$want" ] || fail "$path has mode $perms, expected $want"
        # Within each folder the entries come in byte order of their names.
        entry=${path%/}
        parent=${entry%/*}
        [ "$parent" != "$entry" ] || parent=.
        child=${entry##*/}
        if [ -n "${last_child[$parent]:-}" ] && ! [[ "${last_child[$parent]}" < "$child" ]]; then
            fail "$path comes after ${last_child[$parent]} in $parent/: the entries are not sorted"
        fi
        last_child[$parent]=$child
        : "$size"
    done < <(TZ=UTC tar --list --verbose --full-time --numeric-owner --file="$archive")
    [ $count -gt 0 ] || fail "the archive lists no entries"

    mkdir "$work/archive" "$work/deb"
    tar -xf "$archive" -C "$work/archive"
    dpkg-deb -x "$deb" "$work/deb"
    top=$work/archive/$name
    for pair in $folders; do
        format=${pair%%=*} packaged=$work/deb${pair#*=}
        [ -d "$top/$format" ] || fail "the archive has no $format/ folder"
        [ -d "$packaged" ] || fail "the package has no ${pair#*=}"
        diff -r "$top/$format" "$packaged" >"$work/diff" ||
            fail "$format/ differs from the package's ${pair#*=}:$(printf '\n')$(cat "$work/diff")"
        echo "$format/: $(cd "$top/$format" && find . -type f | sort | tr '\n' ' ')= the package's ${pair#*=}"
    done
    expected="LICENSE README clap copyright install.sh lv2 vst vst3"
    got=$(cd "$top" && ls -A | tr '\n' ' ')
    [ "$got" = "$expected " ] || fail "the top folder holds '$got', expected '$expected'"
    cmp -s "$top/LICENSE" "$source/LICENSE" || fail "LICENSE is not the project's"
    cmp -s "$top/copyright" "$work/deb/usr/share/doc/quessa/copyright" ||
        fail "copyright is not the package's (it names the compiled-in declarations' notices)"
    grep -qx "version='$version'" "$top/install.sh" || fail "install.sh does not carry version $version"
    grep -qx "archive_arch='$arch'" "$top/install.sh" || fail "install.sh does not carry architecture $arch"
    head -1 "$top/README" | grep -qx "Quessa $version for Linux $arch" || fail "README's title is $(head -1 "$top/README")"
    ! grep -n '@[A-Z]*@' "$top/install.sh" "$top/README" || fail "a placeholder was left in install.sh or README"
    for folder in '~/.lv2' '~/.vst3' '~/.clap' '~/.vst' /usr/local/lib/lv2 /usr/local/lib/vst3 \
        /usr/local/lib/clap /usr/local/lib/vst CLAP_PATH --uninstall --prefix lv2ls; do
        grep -qF -- "$folder" "$top/README" || fail "README does not mention $folder"
    done
    for path in "$source" "$tree"; do
        if grep -r -a -l -F -- "$path" "$top"; then
            fail "the files above contain the build machine's path $path"
        fi
    done
    echo "$name.tar.xz: $count entries, sorted, 0:0, normalised modes, dated $when; no build path"
    ;;

reproducible)
    archive=$1 tree=$2 source=$3 epoch=$4
    # Two copies of the project's files the archive step reads, in folders of other names and
    # lengths (one with a space), run with other settings of the environment.
    run=0
    for setting in "022 C UTC" "077 de_DE.UTF-8 Pacific/Kiritimati"; do
        run=$((run + 1))
        read -r mask locale zone <<<"$setting"
        copy=$work/copy$run
        [ $run = 1 ] || copy="$work/another copy, folder $run"
        mkdir -p "$copy" "$work/tmp$run"
        cp -R "$source/scripts" "$source/packaging" "$source/LICENSE" "$copy/"
        (
            umask "$mask"
            cd "$work"
            env LC_ALL="$locale" TZ="$zone" TMPDIR="$work/tmp$run" SOURCE_DATE_EPOCH="$epoch" \
                "$copy/scripts/release-archive.sh" "$tree" "$copy/out" >/dev/null
        )
        made=$(ls "$copy/out"/*.tar.xz)
        cmp "$made" "$archive" || fail "run $run (umask $mask, $locale, $zone, from $copy) made other bytes than $archive"
        echo "run $run (umask $mask, LC_ALL=$locale, TZ=$zone, from '$copy'): identical, $(sha256sum <"$made" | cut -c1-16)"
    done
    ;;

*)
    fail "unknown check $mode"
    ;;
esac
