#!/usr/bin/env bash
# Where users wait, wavro-cli against ffmpeg on the same jobs in one run, the two in turn (A B A B
# ...): a 10-minute FLAC to PCM WAV (wall and CPU time), a 1-second WAV (the whole process), a
# folder of 200 one-second WAVs at -j 1 against a shell loop of ffmpeg, an MP3 with 16,000 ID3
# frames, and the peak memory of each side on 1-second and 60-minute inputs, a video among them.
# Prints medians, the ratios wavro-cli/ffmpeg and the machine's load before and after. Not part of
# the tests.
#   bench/waits.sh [WAVRO-CLI]   (default: a Release build of this tree in build-bench)
# REPS (default 7) sets the runs of each side per job. PIN=4-7 runs both sides on those processors
# (taskset); RT=1 also runs them under the real-time scheduler (chrt -f, needs the privilege),
# which on a machine busy with other work stands in for idle processors: without it a process that
# hands work between threads waits for the others' time slices at every hand-over.
# WAVRO_BENCH_DIR keeps the inputs for the next run (they take a minute to make). ONLY=REGEX runs
# only the jobs whose titles match it (grep -E), e.g. ONLY='^WAV 1 s|^FLAC 10 min|video 60'.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -ge 1 ]]; then
  CLI=$1
else
  ./install-deps.sh
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DWAVRO_BUILD_TESTS=OFF \
    -DWAVRO_BUILD_BENCH=OFF >/dev/null
  cmake --build build-bench -j "${WAVRO_JOBS:-$(nproc)}" --target wavro-cli >/dev/null
  CLI=$PWD/build-bench/bin/wavro-cli
fi
REPS=${REPS:-7}
WORK=${WAVRO_BENCH_DIR:-$(mktemp -d)}
mkdir -p "$WORK/out"
export XDG_CONFIG_HOME=$WORK/config  # the stored settings stay out of it

PREFIX=()
[[ -n ${PIN:-} ]] && PREFIX+=(taskset -c "$PIN")
if [[ ${RT:-0} == 1 ]]; then
  if chrt -f 10 true 2>/dev/null; then PREFIX+=(chrt -f 10); else echo "RT=1: chrt -f refused; left out" >&2; fi
fi

ff() { ffmpeg -nostdin -loglevel error -y "$@"; }

# ---- inputs -------------------------------------------------------------------------------------
music() {  # seconds output: a tone with pink noise, 24-bit FLAC as music comes
  ff -f lavfi -i "sine=frequency=440:duration=$1:sample_rate=44100" \
    -f lavfi -i "anoisesrc=color=pink:duration=$1:sample_rate=44100:amplitude=0.2" \
    -filter_complex "[0][1]amix=inputs=2,aformat=channel_layouts=stereo" "$2"
}
[[ -f $WORK/long.flac ]] || music 600 "$WORK/long.flac"
[[ -f $WORK/one.wav ]] || ff -f lavfi -i "sine=frequency=440:duration=1:sample_rate=44100" -ac 2 \
  -c:a pcm_s16le "$WORK/one.wav"
if [[ ! -d $WORK/folder ]]; then
  mkdir -p "$WORK/folder"
  for i in $(seq -w 1 200); do cp "$WORK/one.wav" "$WORK/folder/f$i.wav"; done
fi
if [[ ! -f $WORK/id3.mp3 ]]; then
  ff -f lavfi -i "sine=frequency=440:duration=10:sample_rate=44100" -ac 2 -c:a libmp3lame \
    -b:a 128k -id3v2_version 0 -write_xing 0 "$WORK/plain.mp3"
  # An ID3v2.3 tag of 16,000 TXXX frames in front of it.
  python3 - "$WORK/plain.mp3" "$WORK/id3.mp3" <<'EOF'
import struct, sys
frames = b''
for i in range(16000):
    body = b'\x00' + b'FIELD%05d' % i + b'\x00' + b'value of field %d' % i
    frames += b'TXXX' + struct.pack('>I', len(body)) + b'\x00\x00' + body
size = len(frames)
head = b'ID3\x03\x00\x00' + bytes([(size >> s) & 127 for s in (21, 14, 7, 0)])
open(sys.argv[2], 'wb').write(head + frames + open(sys.argv[1], 'rb').read())
EOF
fi
video() {  # seconds output
  ff -f lavfi -i "testsrc=size=320x240:rate=25:d=$1" -f lavfi \
    -i "sine=frequency=440:duration=$1:sample_rate=44100" -map 0:v -map 1:a -c:v libx264 \
    -preset ultrafast -crf 40 -c:a aac -b:a 96k -ac 2 "$2"
}
[[ -f $WORK/short.mp4 ]] || video 1 "$WORK/short.mp4"
[[ -f $WORK/long.mp4 ]] || video 3600 "$WORK/long.mp4"
[[ -f $WORK/hour.flac ]] || ff -stream_loop 5 -i "$WORK/long.flac" -c:a flac "$WORK/hour.flac"

# ---- measuring ----------------------------------------------------------------------------------
# run NAME CMD...: one run; appends "wall cpu kilobytes" (seconds, the wall from the clock's
# nanoseconds) to $WORK/NAME.times
run() {
  local name=$1 t0 t1
  shift
  t0=$(date +%s%N)
  "${PREFIX[@]}" /usr/bin/time -f "%U %S %M" -o "$WORK/last.time" "$@" >/dev/null \
    2>"$WORK/last.err" || {
    echo "failed: $*" >&2
    cat "$WORK/last.err" >&2
    return 1
  }
  t1=$(date +%s%N)
  awk -v w="$(((t1 - t0) / 1000))" '{print w / 1e6, $1 + $2, $3}' "$WORK/last.time" \
    >>"$WORK/$name.times"
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
col() { awk "{print \$$2}" "$WORK/$1.times" | median; }
peak() { awk '{print $3}' "$WORK/$1.times" | sort -n | tail -1; }
ratio() { awk "BEGIN {printf \"%.2f\", $1 / $2}"; }

echo "load before: $(uptime)"
echo "wavro-cli: $CLI; ${PREFIX[*]:-no pinning}; $REPS runs of each side, in turn"
printf "%-30s %10s %10s %7s %9s %9s %7s %8s %8s %6s\n" job "wall A" "wall B" "A/B" "cpu A" \
  "cpu B" "A/B" "MB A" "MB B" "A/B"
# compare TITLE A-CMD... -- B-CMD...
compare() {
  local title=$1 key a=() b=()
  shift
  while [[ $1 != -- ]]; do a+=("$1"); shift; done
  shift
  b=("$@")
  [[ -z ${ONLY:-} ]] || grep -qE -- "$ONLY" <<<"$title" || return 0
  key=$(echo "$title" | tr -c 'a-zA-Z0-9' _)
  rm -f "$WORK/$key.a.times" "$WORK/$key.b.times"
  run "$key.a" "${a[@]}" && rm -f "$WORK/$key.a.times"  # warm-up: the files in the page cache
  run "$key.b" "${b[@]}" && rm -f "$WORK/$key.b.times"
  for _ in $(seq "$REPS"); do
    run "$key.a" "${a[@]}"
    run "$key.b" "${b[@]}"
  done
  printf "%-30s %9.3fs %9.3fs %7s %8.3fs %8.3fs %7s %8.1f %8.1f %6s\n" "$title" \
    "$(col "$key.a" 1)" "$(col "$key.b" 1)" "$(ratio "$(col "$key.a" 1)" "$(col "$key.b" 1)")" \
    "$(col "$key.a" 2)" "$(col "$key.b" 2)" "$(ratio "$(col "$key.a" 2)" "$(col "$key.b" 2)")" \
    "$(awk "BEGIN {print $(peak "$key.a") / 1024}")" "$(awk "BEGIN {print $(peak "$key.b") / 1024}")" \
    "$(ratio "$(peak "$key.a")" "$(peak "$key.b")")"
}
O=$WORK/out
FF=(ffmpeg -nostdin -y -loglevel error)
compare "FLAC 10 min -> WAV" "$CLI" -j 1 -t wav -o "$O/a.wav" "$WORK/long.flac" -- \
  "${FF[@]}" -i "$WORK/long.flac" -c:a pcm_s16le "$O/b.wav"
compare "WAV 1 s -> WAV (process)" "$CLI" -j 1 -t wav -o "$O/a1.wav" "$WORK/one.wav" -- \
  "${FF[@]}" -i "$WORK/one.wav" -c:a pcm_s16le "$O/b1.wav"
compare "200 x 1 s WAV, -j 1 / loop" "$CLI" -j 1 -t wav -o "$O/fa" "$WORK/folder" -- \
  sh -c "mkdir -p '$O/fb' && for f in '$WORK'/folder/*.wav; do ffmpeg -nostdin -y -loglevel error -i \"\$f\" -c:a pcm_s16le '$O/fb/'\"\${f##*/}\" || exit 1; done"
compare "MP3, 16000 ID3 frames -> WAV" "$CLI" -j 1 -t wav -o "$O/a2.wav" "$WORK/id3.mp3" -- \
  "${FF[@]}" -i "$WORK/id3.mp3" -c:a pcm_s16le "$O/b2.wav"
compare "FLAC 60 min -> WAV" "$CLI" -j 1 -t wav -o "$O/a3.wav" "$WORK/hour.flac" -- \
  "${FF[@]}" -i "$WORK/hour.flac" -c:a pcm_s16le "$O/b3.wav"
compare "MP4 video 1 s -> WAV" "$CLI" -j 1 -t wav -o "$O/a4.wav" "$WORK/short.mp4" -- \
  "${FF[@]}" -i "$WORK/short.mp4" -c:a pcm_s16le "$O/b4.wav"
compare "MP4 video 60 min -> WAV" "$CLI" -j 1 -t wav -o "$O/a5.wav" "$WORK/long.mp4" -- \
  "${FF[@]}" -i "$WORK/long.mp4" -c:a pcm_s16le "$O/b5.wav"
rm -f "$O"/*.wav
echo "load after: $(uptime)"
echo "files in $WORK"
