#!/usr/bin/env bash
# The README's recipes for converting one library on several machines, run here on this one:
# GNU parallel with the local login (":") standing for the machines, and the round-robin split
# that each task of a Slurm job array takes of a NUL-separated list. Each file's exit status is
# in parallel's job log; a second run converts nothing that is done.
set -euo pipefail
cli=$1
command -v parallel >/dev/null || { echo "GNU parallel is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config PARALLEL_HOME=$work/parallel
mkdir -p "$work/bin"
ln -s "$cli" "$work/bin/wavro-cli"
export PATH=$work/bin:$PATH
fail() { echo "FAIL: $*" >&2; exit 1; }

cd "$work"
mkdir -p "music/Artist One/Album" "music/Two"
for f in "music/Artist One/Album/01 intro.wav" "music/Artist One/Album/02 song.wav" \
         "music/Two/a.wav"; do
  ffmpeg -v error -nostdin -f lavfi -i "sine=frequency=440:duration=0.5" -ac 2 "$f"
done
head -c 4000 /dev/urandom >"music/Two/broken.wav"

# --- GNU parallel, one job per file, outputs in a tree of their own ------------------------------
cd music
set +e
find . -type f -print0 | sort -z |
  parallel -0 --sshlogin 2/: --transferfile {} --return ../mp3/{.}.mp3 --cleanup \
    --joblog ../convert.log 'mkdir -p ../mp3/{//} && wavro-cli -t mp3 -o ../mp3/{.}.mp3 {}' \
    >/dev/null 2>&1
rc=$?
set -e
cd ..
[[ $rc -eq 1 ]] || fail "parallel exited $rc, expected 1 (one failed file)"
for f in "Artist One/Album/01 intro" "Artist One/Album/02 song" "Two/a"; do
  [[ -s "mp3/$f.mp3" ]] || fail "no mp3/$f.mp3"
done
[[ ! -e mp3/Two/broken.mp3 ]] || fail "the broken file left an output"
# Column 7 of the job log is each file's exit status.
failed=$(awk -F'\t' 'NR > 1 && $7 != 0 { print $NF }' convert.log)
[[ $failed == *broken.wav* && $(wc -l <<<"$failed") -eq 1 ]] || fail "job log failures: $failed"

# --- a Slurm job array: task K of N converts every N-th name of the list, beside the inputs ------
find music -type f -name '*.wav' -print0 | sort -z >files.list0
for task in 0 1 2; do
  set +e
  split -t '\0' -n r/$((task + 1))/3 files.list0 | wavro-cli -n -t mp3 -0 --files-from - \
    >/dev/null 2>&1
  set -e
done
for f in "Artist One/Album/01 intro" "Artist One/Album/02 song" "Two/a"; do
  [[ -s "music/$f.mp3" ]] || fail "the array did not convert music/$f.wav"
done
# Run again: every output is there, so nothing is converted.
before=$(stat -c %Y "music/Two/a.mp3")
sleep 1
split -t '\0' -n r/1/1 files.list0 | wavro-cli -n -t mp3 -0 --files-from - >/dev/null 2>&1 || true
[[ $(stat -c %Y "music/Two/a.mp3") == "$before" ]] || fail "a second run converted a done file"
echo "recipes ran"
