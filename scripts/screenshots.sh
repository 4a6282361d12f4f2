#!/usr/bin/env bash
# Pictures of Wavro's windows under a virtual display, in English and in Japanese, into
# screenshots/ (or the folder given): the main window idle and converting, the codec manager's
# chooser, the settings hub and the MP3, WMA and volume dialogs.
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=${1:-screenshots}
BUILD=${WAVRO_SHOT_BUILD:-build-test}
cmake --build "$BUILD" --target wavro_screenshots >/dev/null
mkdir -p "$OUT"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=440:duration=3600" -ac 2 -ar 44100 \
  -c:a flac "$work/long.flac"
export XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0
for lang in en_US.UTF-8 ja_JP.UTF-8; do
  mkdir -p "$OUT/${lang%%_*}"
  LANG=$lang LC_ALL= xvfb-run -a -s "-screen 0 1280x800x24" \
    "$BUILD/bin/wavro_screenshots" "$OUT/${lang%%_*}" "$work/long.flac"
done
