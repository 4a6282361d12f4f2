#!/usr/bin/env bash
# Pictures of the batch dialog under a virtual display, in English and in Japanese, into
# screenshots/ (or the folder given): idle, converting a folder of long files, and stopped.
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=${1:-screenshots}
BUILD=${WAVRO_SHOT_BUILD:-build-test}
cmake --build "$BUILD" --target wavro_batch_screenshots >/dev/null
mkdir -p "$OUT"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0
for lang in en_US.UTF-8 ja_JP.UTF-8; do
  folder=$work/${lang%%_*}
  mkdir -p "$folder" "$OUT/${lang%%_*}"
  # A short first file, so the picture shows the bar after it and the second one running.
  for file in "01 Overture:5" "02 Theme:600" "03 Finale:600"; do
    ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=440:duration=${file##*:}" -ac 2 \
      -ar 44100 -c:a flac "$folder/${file%:*}.flac"
  done
  LANG=$lang LC_ALL= xvfb-run -a -s "-screen 0 1280x800x24" \
    "$BUILD/bin/wavro_batch_screenshots" "$OUT/${lang%%_*}" "$folder"
done
