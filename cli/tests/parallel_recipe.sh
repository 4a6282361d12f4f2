#!/usr/bin/env bash
# Runs the README's recipes for converting one library on several machines, as they are written
# there, on a library with sidecars (covers, a CD image's .cue and .log, lyrics) and then with two
# files that make one output. Stand-ins take the place of the machines: ssh runs the command in a
# folder of this machine that is the far end's home, and sbatch runs the tasks of the array one
# after another. Every recipe must exit 0 on the clean library, keep its lists and logs out of
# it, convert nothing on a second run, and give a collision to one step only.
set -euo pipefail
cli=$1
readme=${2:-$(dirname "$0")/../../README.md}
for tool in parallel rsync perl; do
  command -v $tool >/dev/null || { echo "$tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap '[[ -n ${KEEP-} ]] || rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export XDG_CONFIG_HOME=$work/config PARALLEL_HOME=$work/parallel-home
mkdir -p "$work/bin"
ln -s "$cli" "$work/bin/wavro-cli"
export PATH=$work/bin:$PATH

# ssh: options, the login, the command; the command runs in the far end's home. A caller without
# SHELL (a CI runner) must not make the far ends do nothing.
cat >"$work/bin/fake-ssh" <<'SSH'
#!/usr/bin/env bash
while [[ $# -gt 0 ]]; do
  case $1 in
    -[bcDEeFIiJLlmOopQRSWw]) shift 2 ;;
    --) shift; break ;;
    -*) shift ;;
    *) break ;;
  esac
done
host=${1#*@}; shift
[[ ${1-} == -- ]] && shift
# what sshd gives a login: its home and its login shell, which parallel runs the command with
export HOME=$FAR_ENDS/$host SHELL
SHELL=$(getent passwd "$(id -un)" | cut -d: -f7)
SHELL=${SHELL:-/bin/sh}
mkdir -p "$HOME" && cd "$HOME" && exec bash -c "$*"
SSH
export PARALLEL_SSH=$work/bin/fake-ssh FAR_ENDS=$work/far SBATCH_FAILED=$work/sbatch.failed
# sbatch: --array, --cpus-per-task, --chdir, --output and --wrap, each task in turn.
cat >"$work/bin/sbatch" <<'SBATCH'
#!/usr/bin/env bash
for arg; do
  case $arg in
    --array=*) range=${arg#*=} ;;
    --cpus-per-task=*) cpus=${arg#*=} ;;
    --chdir=*) dir=${arg#*=} ;;
    --output=*) output=${arg#*=} ;;
    --wrap) wrap=1 ;;
    *) [[ ${wrap-} == 1 ]] && command=$arg ;;
  esac
done
first=${range%-*} last=${range#*-}
for ((task = first; task <= last; task++)); do
  log=${output//%A/4242}; log=${log//%a/$task}
  (cd "$dir" && SLURM_ARRAY_TASK_ID=$task SLURM_ARRAY_TASK_COUNT=$((last - first + 1)) \
     SLURM_CPUS_PER_TASK=$cpus bash -c "$command") >"$log" 2>&1 ||
    { echo "task $task exited $?:"; cat "$log"; } >>"$SBATCH_FAILED"
done
SBATCH
chmod +x "$work/bin/fake-ssh" "$work/bin/sbatch"

# The README's block that follows "<!-- recipe: NAME -->".
recipe() {
  awk -v name="<!-- recipe: $1 -->" '$0 == name { on = 1; next }
    on && /^```sh$/ { inside = 1; next } inside && /^```$/ { exit } inside { print }' "$readme"
}
for name in shared parallel-shared slurm parallel-remote; do
  [[ -n $(recipe $name) ]] || fail "the README has no recipe $name"
done

tone() { mkdir -p "$(dirname "$1")"; ffmpeg -v error -nostdin -f lavfi -i "sine=frequency=440:duration=0.3" -ac 2 "$1"; }
library() {
  rm -rf "$1"
  tone "$1/Artist One/Album/01 intro.flac"
  tone "$1/Artist One/Album/02 song.wav"
  printf 'FILE "01 intro.flac" WAVE\n' >"$1/Artist One/Album/01 intro.cue"
  printf 'Exact Audio Copy\n' >"$1/Artist One/Album/01 intro.log"
  ffmpeg -v error -nostdin -f lavfi -i color=c=red:s=16x16 -frames:v 1 "$1/Artist One/Album/cover.jpg"
  tone "$1/Artist One/Album/CD2/01 more.flac"
  tone "$1/Two/a.flac"
  printf '[00:00.00]la\n' >"$1/Two/a.lrc"
  printf 'x' >"$1/Two/Thumbs.db"
  mkdir -p "$1/Artist One/Scans"
  cp "$1/Artist One/Album/cover.jpg" "$1/Artist One/Scans/booklet.jpg"
}
expected=("Artist One/Album/01 intro.mp3" "Artist One/Album/02 song.mp3"
          "Artist One/Album/CD2/01 more.mp3" "Two/a.mp3")
check_outputs() {  # folder of the outputs, what to tell on a failure
  for f in "${expected[@]}"; do [[ -s "$1/$f" ]] || fail "no $1/$f${2:+ after $2}"; done
  [[ $(find "$1" -type f | wc -l) -eq ${#expected[@]} ]] || fail "other files in $1: $(find "$1" -type f)"
}
only_audio() {  # the library holds nothing but what it had
  [[ $(find "$1" -type f | wc -l) -eq 10 ]] || fail "the library changed: $(find "$1" -type f)"
}
stamp() { find "$1" -type f -name '*.mp3' -printf '%P %T@\n' | sort; }
collide() { tone "$1/Two/a.m4a"; }

# --- shared storage: GNU parallel, then the Slurm array ------------------------------------------
shared() {  # runs the setup block with the library's paths below $work/srv
  (export HOME=$work/home; eval "$(recipe shared | sed "s|/srv/music|$work/srv|g")"; eval "$2")
}
for runner in parallel-shared slurm; do
  library "$work/srv/flac"
  rm -rf "$work/srv/mp3" "$work/srv/work" "$FAR_ENDS"
  # the far ends of parallel reach the storage at the same path
  run="$(recipe $runner)"
  rm -f "$SBATCH_FAILED"
  shared "$work/srv" "$run" >"$work/$runner.out" 2>&1 || fail "$runner exited $?: $(cat "$work/$runner.out")"
  [[ ! -e $SBATCH_FAILED ]] || fail "Slurm tasks failed: $(cat "$SBATCH_FAILED")"
  check_outputs "$work/srv/mp3" "$runner: $(cat "$work/$runner.out")"
  only_audio "$work/srv/flac"
  if [[ $runner == parallel-shared ]]; then
    failed=$(awk -F'\t' 'NR > 1 && $7 != 0' "$work/srv/work/convert.log")
    [[ -z $failed ]] || fail "failed steps: $failed"
    [[ $(awk 'NR > 1' "$work/srv/work/convert.log" | cut -f2 | sort -u | wc -l) -ge 2 ]] ||
      fail "not every machine took part"
  fi
  before=$(stamp "$work/srv/mp3")
  sleep 1
  shared "$work/srv" "$run" >"$work/$runner.out" 2>&1 || fail "$runner again: $(cat "$work/$runner.out")"
  [[ ! -e $SBATCH_FAILED ]] || fail "Slurm tasks failed again: $(cat "$SBATCH_FAILED")"
  [[ $(stamp "$work/srv/mp3") == "$before" ]] || fail "$runner converted again"
  # two names of one output: one step converts the first and reports the second
  collide "$work/srv/flac"
  rm -f "$work/srv/mp3/Two/a.mp3" "$work/srv/work/convert.log"
  set +e
  shared "$work/srv" "$run" >"$work/$runner.out" 2>&1
  rc=$?
  set -e
  grep -q "Two/a.m4a: not converted: .*Two/a.flac is converted to the same file" "$work/srv/work/"* \
    "$work/$runner.out" || fail "$runner: no collision reported: $(cat "$work/$runner.out")"
  [[ $(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/srv/mp3/Two/a.mp3") == 0.3* ]] ||
    fail "$runner: a.mp3 is not the FLAC's"
  [[ $runner == slurm || $rc -eq 1 ]] || fail "parallel exited $rc with a collision"
done

# --- machines without shared storage: the folders sent and the outputs brought back --------------
export HOME=$work/home
library "$HOME/Music/flac"
rm -rf "$FAR_ENDS"
run="$(recipe parallel-remote)"
(eval "$run") >"$work/remote.out" 2>&1 || fail "the remote recipe exited $?: $(cat "$work/remote.out")"
(cd "$HOME/Music" && check_outputs mp3/flac)
only_audio "$HOME/Music/flac"
[[ -z $(find "$FAR_ENDS" -type f -not -path '*/.parallel/*') ]] || fail "left on the far ends: $(find "$FAR_ENDS" -type f)"
[[ $(awk 'NR > 1' "$HOME/Music/convert.log" | cut -f2 | sort -u | wc -l) -eq 2 ]] || fail "not both far ends took part"
before=$(stamp "$HOME/Music/mp3")
sleep 1
(eval "${run//--joblog/--resume-failed --joblog}") >"$work/remote.out" 2>&1 || fail "rerun: $(cat "$work/remote.out")"
[[ $(stamp "$HOME/Music/mp3") == "$before" ]] || fail "the remote recipe converted again"
collide "$HOME/Music/flac"
rm -rf "$HOME/Music/mp3" "$HOME/Music/convert.log"
set +e
(eval "$run") >"$work/remote.out" 2>&1
rc=$?
set -e
[[ $rc -eq 1 ]] || fail "the remote recipe exited $rc with a collision"
grep -q "Two/a.m4a: not converted" "$work/remote.out" || fail "no collision reported"
[[ $(ffprobe -v error -show_entries format=duration -of csv=p=0 "$HOME/Music/mp3/flac/Two/a.mp3") == 0.3* ]] ||
  fail "a.mp3 is not the FLAC's"
echo "recipes ran"
