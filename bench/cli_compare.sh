#!/usr/bin/env bash
# Times wavro-cli against ffmpeg (and sox where it applies) on the same inputs at the same settings,
# alternating the tools, and prints median times, their ratio and peak memory; then the cost of a
# whole program run on a 1-second input and the speed-up of -j N over -j 1 on a batch.
# Not part of the tests. REPS (default 5) sets the runs per case; WAVRO_BENCH_DIR keeps the files.
set -euo pipefail
cd "$(dirname "$0")/.."
./install-deps.sh

BUILD=build-bench
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWAVRO_BUILD_TESTS=OFF \
  -DWAVRO_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target wavro-cli >/dev/null
CLI=$PWD/$BUILD/bin/wavro-cli

REPS=${REPS:-5}
WORK=${WAVRO_BENCH_DIR:-$(mktemp -d)}
mkdir -p "$WORK/out"
export XDG_CONFIG_HOME=$WORK/config  # the stored settings stay out of it
HAVE_SOX=0
command -v sox >/dev/null && HAVE_SOX=1

ff() { ffmpeg -nostdin -loglevel error -y "$@"; }

# ---- inputs: a tone with pink noise, so the codecs have something to work on -------------------
music() {  # seconds output
  ff -f lavfi -i "sine=frequency=440:duration=$1:sample_rate=44100" \
     -f lavfi -i "anoisesrc=color=pink:duration=$1:sample_rate=44100:amplitude=0.2" \
     -filter_complex "[0][1]amix=inputs=2,aformat=channel_layouts=stereo" "$2"
}
[[ -f $WORK/long.flac ]] || music 600 "$WORK/long.flac"
[[ -f $WORK/long.mp3 ]] || ff -i "$WORK/long.flac" -c:a libmp3lame -b:a 192k "$WORK/long.mp3"
[[ -f $WORK/one.flac ]] || music 1 "$WORK/one.flac"
mkdir -p "$WORK/batch"
for i in $(seq -w 1 16); do
  [[ -f $WORK/batch/b$i.flac ]] || music 30 "$WORK/batch/b$i.flac"
done

# ---- measuring -------------------------------------------------------------------------------
# run NAME CMD...: one timed run; appends "seconds kilobytes" to $WORK/NAME.times
run() {
  local name=$1
  shift
  /usr/bin/time -f "%e %M" -o "$WORK/last.time" "$@" >/dev/null 2>"$WORK/last.err" || {
    echo "failed: $*" >&2
    cat "$WORK/last.err" >&2
    return 1
  }
  cat "$WORK/last.time" >>"$WORK/$name.times"
}
calc() { awk "BEGIN {print $1}"; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
med_time() { awk '{print $1}' "$WORK/$1.times" | median; }
max_mem() { awk '{print $2}' "$WORK/$1.times" | sort -n | tail -1; }

printf "%-34s %10s %10s %8s %10s %10s\n" case wavro-cli other ratio "peak MB" "other MB"
compare() {  # title wavro-args... -- other-args...
  local title=$1
  shift
  local w=() o=()
  while [[ $1 != -- ]]; do w+=("$1"); shift; done
  shift
  o=("$@")
  local key
  key=$(echo "$title" | tr -c 'a-zA-Z0-9' _)
  rm -f "$WORK/$key.w.times" "$WORK/$key.o.times"
  for _ in $(seq "$REPS"); do
    run "$key.w" "$CLI" -j 1 "${w[@]}"
    run "$key.o" "${o[@]}"
  done
  local tw to
  tw=$(med_time "$key.w")
  to=$(med_time "$key.o")
  printf "%-34s %9.2fs %9.2fs %7.2fx %10.1f %10.1f\n" "$title" "$tw" "$to" \
    "$(calc "$tw / $to")" "$(calc "$(max_mem "$key.w") / 1024")" \
    "$(calc "$(max_mem "$key.o") / 1024")"
}

L=$WORK/long.flac
O=$WORK/out
compare "FLAC -> PCM WAV vs ffmpeg" -t wav -o "$O/w.wav" "$L" -- ffmpeg -nostdin -y -loglevel error -i "$L" -c:a pcm_s16le "$O/f.wav"
if ((HAVE_SOX)); then
  compare "FLAC -> PCM WAV vs sox" -t wav -o "$O/w.wav" "$L" -- sox "$L" "$O/s.wav"
fi
compare "MP3 -> PCM WAV vs ffmpeg" -t wav -o "$O/w.wav" "$WORK/long.mp3" -- ffmpeg -nostdin -y -loglevel error -i "$WORK/long.mp3" -c:a pcm_s16le "$O/f.wav"
compare "FLAC -> IMA ADPCM vs ffmpeg" -t wav --wav-format ima-adpcm:44100:4:2 -o "$O/w.wav" "$L" -- ffmpeg -nostdin -y -loglevel error -i "$L" -c:a adpcm_ima_wav "$O/f.wav"
compare "FLAC -> MP3 160k joint vs ffmpeg" -t mp3 --mp3-mode joint --mp3-bitrate 160 -o "$O/w.mp3" "$L" -- ffmpeg -nostdin -y -loglevel error -i "$L" -c:a libmp3lame -b:a 160k "$O/f.mp3"
compare "FLAC -> Layer-3 WAV 160k vs ffmpeg" -t l3wav --mp3-mode joint --mp3-bitrate 160 -o "$O/w.wav" "$L" -- ffmpeg -nostdin -y -loglevel error -i "$L" -c:a libmp3lame -b:a 160k -f wav "$O/f.wav"
compare "FLAC -> WMA 128k v7 vs ffmpeg" -t wma --wma v7:24 -o "$O/w.wma" "$L" -- ffmpeg -nostdin -y -loglevel error -i "$L" -c:a wmav2 -b:a 128k "$O/f.wma"

# ---- a whole program run on a 1-second input ---------------------------------------------------
rm -f "$WORK/one.times"
for _ in $(seq 20); do run one "$CLI" -t wav -o "$O/one.wav" "$WORK/one.flac"; done
printf "\n1-second input, program start to exit: %.0f ms (median of 20), peak %.1f MB\n" \
  "$(calc "$(med_time one) * 1000")" "$(calc "$(max_mem one) / 1024")"

# ---- batch speed-up ---------------------------------------------------------------------------
N=$(nproc)
((N > 8)) && N=8
rm -f "$WORK/j1.times" "$WORK/jn.times"
for _ in $(seq "$REPS"); do
  run j1 "$CLI" -t mp3 -j 1 -o "$O/batch1" "$WORK/batch"
  run jn "$CLI" -t mp3 -j "$N" -o "$O/batchn" "$WORK/batch"
done
t1=$(med_time j1)
tn=$(med_time jn)
printf "16 x 30 s to MP3: -j 1 %.2fs, -j %d %.2fs, speed-up %.2fx (%.2f of %d), %d cores\n" \
  "$t1" "$N" "$tn" "$(calc "$t1 / $tn")" "$(calc "$t1 / $tn / $N")" "$N" "$(nproc)"
echo "files in $WORK"
