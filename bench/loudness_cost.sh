#!/usr/bin/env bash
# What loudness costs a conversion: the same folder converted to MP3 plain, with --replaygain
# album and with --normalize, at -j 1 and at the number of cores, run in turn (A B C A B C ...)
# so all three meet the same machine. Prints the median wall and CPU seconds of each and the
# ratios to the plain run. Not part of the tests.
#   bench/loudness_cost.sh            REPS (default 5) runs of each; FILES (default 8) inputs of
#                                     LENGTH (default 30) seconds each; WAVRO_BENCH_DIR keeps the build.
set -euo pipefail
cd "$(dirname "$0")/.."

REPS=${REPS:-5}
FILES=${FILES:-8}
LENGTH=${LENGTH:-30}
WORK=${WAVRO_BENCH_DIR:-$(mktemp -d)}
mkdir -p "$WORK"
export XDG_CONFIG_HOME=$WORK/config  # the stored settings stay out of it

cmake -S . -B "$WORK/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWAVRO_BUILD_TESTS=OFF \
  -DWAVRO_BUILD_BENCH=OFF >/dev/null
cmake --build "$WORK/build" -j "$(nproc)" --target wavro-cli gogo >/dev/null
W=$WORK/build/bin/wavro-cli

IN=$WORK/in
mkdir -p "$IN"
for i in $(seq 1 "$FILES"); do
  [[ -f $IN/t$i.wav ]] || ffmpeg -nostdin -loglevel error -y -f lavfi \
    -i "anoisesrc=d=$LENGTH:c=pink:a=0.$((i % 9 + 1)):s=44100,pan=stereo|c0=c0|c1=0.7*c0" \
    -c:a pcm_s16le "$IN/t$i.wav"
done

# run NAME JOBS ARGS...: one timed run, "wall cpu" appended to $WORK/NAME-JOBS.times
run() {
  local name=$1 jobs=$2
  shift 2
  rm -rf "$WORK/out"
  /usr/bin/time -f "%e %U %S" -o "$WORK/t" "$W" -t mp3 -j "$jobs" "$@" -o "$WORK/out" "$IN" >/dev/null
  awk '{ printf "%s %.3f\n", $1, $2 + $3 }' "$WORK/t" >>"$WORK/$name-$jobs.times"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for jobs in 1 "$(nproc)"; do
  rm -f "$WORK"/*-"$jobs".times
  for _ in $(seq 1 "$REPS"); do
    run plain "$jobs"
    run replaygain "$jobs" --replaygain album
    run normalize "$jobs" --normalize -16
  done
  pw=$(cut -d' ' -f1 "$WORK/plain-$jobs.times" | median)
  pc=$(cut -d' ' -f2 "$WORK/plain-$jobs.times" | median)
  for name in plain replaygain normalize; do
    w=$(cut -d' ' -f1 "$WORK/$name-$jobs.times" | median)
    c=$(cut -d' ' -f2 "$WORK/$name-$jobs.times" | median)
    awk -v j="$jobs" -v n="$name" -v w="$w" -v c="$c" -v pw="$pw" -v pc="$pc" \
      'BEGIN { printf "-j %-3s %-11s wall %7.3f s (%.2fx)  cpu %7.3f s (%.2fx)\n", j, n, w, w / pw, c, c / pc }'
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
