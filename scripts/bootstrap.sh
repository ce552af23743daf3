#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12, with apt-get, when
# it is missing. Quiet and quick when everything is already there.
set -euo pipefail

packages=(
    cmake make g++ pkg-config file binutils
    g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user
    googletest libbenchmark-dev libsndfile1-dev libkissfft-dev libpng-dev
    valgrind strace clang-format dpkg-dev lintian
    espeak-ng sox
    lv2-dev sordi lilv-utils liblilv-dev liblilv-0-0 libelf1
    dpf-source
    libasound2 libfreetype6 libfontconfig1 libpng16-16
    clang libclang-rt-14-dev llvm-14
    locales python3
)
# libkissfft-dev (the transform) and libpng-dev (the file) serve the renderer's
# spectrogram picture.
# clang with its sanitizer and libFuzzer runtimes and llvm-symbolizer serve the
# sanitizer stages of the test command (scripts/test-sanitizers.sh). libpng-dev lets the
# LV2 inline display test write its picture as a PNG.
# dpf-source carries the VST 3 and CLAP C declarations the editions compile
# against; libelf1 and liblilv-0-0 serve the independent LV2 checker; the sound,
# font and image libraries serve pluginval, the JUCE host beside the project;
# python3 reads clap-info's JSON in the CLAP presets test.
# Callers may ask for more.
read -r -a extra <<<"${QUESSA_EXTRA_PACKAGES:-}"
packages+=("${extra[@]}")
if [ "${QUESSA_NO_HOST_TESTS:-0}" != 1 ]; then
    packages+=(ardour zam-plugins qtractor)
fi

sudo=""
if [ "$(id -u)" != 0 ]; then
    sudo="sudo"
fi

# The tests run the plug-in in a comma-decimal locale, as GTK and Qt hosts do.
ensure_locale() {
    if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
        echo "bootstrap: generating the de_DE.UTF-8 locale"
        $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
    fi
}

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    ensure_locale
    exit 0
fi

echo "bootstrap: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
ensure_locale
echo "bootstrap: done"
