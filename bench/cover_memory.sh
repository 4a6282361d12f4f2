#!/usr/bin/env bash
# Peak memory of wavro-cli converting an MP3 whose cover is small, 16 MB (carried) and 50 MB
# (left out), into each output type, against the program without a cover. Not part of the tests.
#   bench/cover_memory.sh [WAVRO-CLI]   (default build/bin/wavro-cli, a Release build)
# WAVRO_BENCH_DIR keeps the files for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."

CLI=${1:-build/bin/wavro-cli}
WORK=${WAVRO_BENCH_DIR:-$(mktemp -d)}
mkdir -p "$WORK"
export XDG_CONFIG_HOME=$WORK/config  # the stored settings stay out of it

# Noise does not compress, so a PNG of side N holds about 3 N² bytes.
source_with_cover() {  # name side
  if [[ ! -f $WORK/$1.mp3 ]]; then
    head -c $(($2 * $2 * 3)) /dev/urandom >"$WORK/$1.raw"
    ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt rgb24 -s "$2x$2" -i "$WORK/$1.raw" \
      -c:v png "$WORK/$1.png"
    ffmpeg -nostdin -v error -y -f lavfi -i "sine=f=440:d=10:r=44100" -i "$WORK/$1.png" \
      -map 0:a -map 1:v -ac 2 -c:a libmp3lame -c:v copy -disposition:v attached_pic \
      -metadata title=Cover "$WORK/$1.mp3"
    rm -f "$WORK/$1.raw"
  fi
}
source_with_cover small 64
source_with_cover cover16 2300
source_with_cover cover50 4096

printf '%-8s %-8s %12s %12s\n' type cover "cover bytes" "peak KB"
for type in wav l3wav mp3 wma; do
  for name in small cover16 cover50; do
    peak=$(/usr/bin/time -f %M "$CLI" -j 1 -t "$type" -o "$WORK/out.$type" "$WORK/$name.mp3" \
      2>&1 >/dev/null | tail -1)
    printf '%-8s %-8s %12s %12s\n' "$type" "$name" "$(stat -c %s "$WORK/$name.png")" "$peak"
  done
done
