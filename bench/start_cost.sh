#!/usr/bin/env bash
# The program-start cost of wavro-cli: a 1-second WAV to WAV, this tree against an earlier commit,
# both built for Release, run in turn (A B A B ...) in one run so both meet the same machine.
# Prints the median wall and CPU time and the peak memory of each, the ratio, and how many shared
# libraries each program loads. Not part of the tests.
#   bench/start_cost.sh [COMMIT]   (default 0a0b299, the tree before the engine lost its window
#                                   libraries)
# REPS (default 21) sets the runs of each; JOBS (default 8) the build's parallel jobs;
# WAVRO_BENCH_DIR keeps the builds and files for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."

BEFORE=${1:-0a0b299}
REPS=${REPS:-21}
JOBS=${JOBS:-8}
WORK=${WAVRO_BENCH_DIR:-$(mktemp -d)}
mkdir -p "$WORK"
export XDG_CONFIG_HOME=$WORK/config  # the stored settings stay out of it

build() {  # source-folder build-folder
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWAVRO_BUILD_TESTS=OFF \
    -DWAVRO_BUILD_BENCH=OFF >/dev/null
  cmake --build "$2" -j "$JOBS" --target wavro-cli >/dev/null
}

# The earlier tree from the repository's own objects: no checkout, no second worktree.
if [[ ! -x $WORK/before-build/bin/wavro-cli ]]; then
  rm -rf "$WORK/before-src"
  mkdir -p "$WORK/before-src"
  git archive "$BEFORE" | tar -x -C "$WORK/before-src"
  build "$WORK/before-src" "$WORK/before-build"
fi
build . "$WORK/after-build"
A=$WORK/after-build/bin/wavro-cli
B=$WORK/before-build/bin/wavro-cli

IN=$WORK/one.wav
[[ -f $IN ]] || ffmpeg -nostdin -loglevel error -y -f lavfi \
  -i "sine=frequency=440:duration=1:sample_rate=44100" -ac 2 -c:a pcm_s16le "$IN"

# run NAME PROGRAM: one timed conversion; appends "wall user sys kilobytes" to $WORK/NAME.times
# (wall in seconds from the clock's nanoseconds: the time program's own counts only centiseconds)
run() {
  local t0 t1
  t0=$(date +%s%N)
  /usr/bin/time -f "%U %S %M" -o "$WORK/last.time" "$2" -t wav -o "$WORK/$1.out.wav" "$IN" \
    >/dev/null 2>"$WORK/last.err" || {
    echo "failed: $2" >&2
    cat "$WORK/last.err" >&2
    return 1
  }
  t1=$(date +%s%N)
  echo "$(awk "BEGIN {print ($t1 - $t0) / 1e9}") $(cat "$WORK/last.time")" >>"$WORK/$1.times"
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
column_median() { awk "{print \$$2}" "$WORK/$1.times" | median; }
cpu_median() { awk '{print $2 + $3}' "$WORK/$1.times" | median; }
peak() { awk '{print $4}' "$WORK/$1.times" | sort -n | tail -1; }

rm -f "$WORK/after.times" "$WORK/before.times"
run after "$A"  # warm-up: both programs and their libraries in the page cache
run before "$B"
rm -f "$WORK/after.times" "$WORK/before.times"
for _ in $(seq "$REPS"); do
  run before "$B"
  run after "$A"
done

printf "%-8s %10s %10s %10s %8s  %s\n" "" "wall ms" "cpu ms" "peak MB" "libs" "program"
for name in before after; do
  exe=$B
  [[ $name == after ]] && exe=$A
  printf "%-8s %10.1f %10.1f %10.1f %8d  %s\n" "$name" \
    "$(awk "BEGIN {print $(column_median "$name" 1) * 1000}")" \
    "$(awk "BEGIN {print $(cpu_median "$name") * 1000}")" \
    "$(awk "BEGIN {print $(peak "$name") / 1024}")" \
    "$(ldd "$exe" | wc -l)" "$exe"
done
printf "after/before wall: %.2f (medians of %d runs each, taken in turn)\n" \
  "$(awk "BEGIN {print $(column_median after 1) / $(column_median before 1)}")" "$REPS"
cmp -s "$WORK/before.out.wav" "$WORK/after.out.wav" && echo "both wrote the same bytes" ||
  echo "the two outputs differ"
echo "files in $WORK"
