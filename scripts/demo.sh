#!/usr/bin/env bash
# Builds Quessa for this machine and de-esses a demo recording: speech full of
# s, sh and z sounds, synthesised with espeak-ng and brightened with sox so
# that its sibilants are harsh. Writes the de-essed file, the part Quessa
# removed (Listen "Delta"), the meter trace, a plot and the spectrograms of the
# recording before and after into out/demo/.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/bootstrap.sh"

case $(uname -m) in
    x86_64) arch=x86_64 ;;
    aarch64 | arm64) arch=arm64 ;;
    armv7* | armv8l | armhf) arch=armhf ;;
    *) echo "demo: unsupported machine $(uname -m)" >&2; exit 1 ;;
esac
build=${QUESSA_BUILD_ROOT:-$root/build}/$arch
out=$root/out/demo
mkdir -p "$out"

echo "==> building Quessa and quessa-render in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >"$out/configure.log" 2>&1 ||
    { cat "$out/configure.log"; exit 1; }
cmake --build "$build" --target quessa quessa-render -j "$(nproc)" >"$out/build.log" 2>&1 ||
    { tail -40 "$out/build.log"; exit 1; }
render=$build/tools/quessa-render
plugin=$build/src/formats/vst2/quessa-$arch.so

echo "==> synthesising the demo recording"
raw=$out/speech-raw.wav
input=$out/speech.wav
espeak-ng -v en-us -s 150 -p 55 -f "$root/demo/sibilants.txt" -w "$raw"
# 44.1 kHz, a strong high shelf to make the sibilants harsh, peak at -1 dBFS.
sox "$raw" -r 44100 -b 24 "$input" treble +12 7000 0.6q gain -n -1
rm -f "$raw"

settings=(--plugin "$plugin" --program "Vocal Ess" --set threshold=-20)
echo "==> de-essing"
"$render" "${settings[@]}" --meters "$out/speech-deessed.csv" --plot "$out/speech-deessed.svg" \
    --spectrogram "$out/speech-spectrogram.png" "$input" "$out/speech-deessed.wav"
"$render" "${settings[@]}" --set listen=Delta --quiet "$input" "$out/speech-removed.wav"

cat <<DONE

Demo finished. Listen and look:
  original     $input
  de-essed     $out/speech-deessed.wav
  removed part $out/speech-removed.wav   (what Quessa took away: the sibilants)
  plot         $out/speech-deessed.svg
  spectrogram  $out/speech-spectrogram.png   (before above, after below; the line: Frequency)
  meter trace  $out/speech-deessed.csv
DONE
