#!/usr/bin/env bash
# Pictures of the about box under a virtual display into screenshots/about (or the folder given):
# the box over a desktop and one frame of its closing jump.
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=${1:-screenshots/about}
BUILD=${WAVRO_SHOT_BUILD:-build-test}
cmake --build "$BUILD" --target wavro_about_screenshots Uipack >/dev/null
mkdir -p "$OUT"
export QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0
xvfb-run -a -s "-screen 0 1280x800x24" "$BUILD/bin/wavro_about_screenshots" "$OUT"
