#!/usr/bin/env bash
# Starts the real program, as a user does, and waits until its first window is painted (the
# program writes one byte to the descriptor WAVRO_SHOWN_FD names once that happens). Catches
# whatever stops the program before its window: static initialisation, start-up, the first paint.
set -euo pipefail
program=$1
work=$(mktemp -d)
pid=
# The program saves its settings as it ends: the folder goes once it has.
trap '[[ -n $pid ]] && { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$work/run"
mkfifo "$work/shown"
(
  exec 3>"$work/shown"
  WAVRO_SHOWN_FD=3 exec "$program"
) &
pid=$!
if ! read -r -t 60 -N 1 _ <"$work/shown"; then
  wait "$pid" && rc=0 || rc=$?
  pid=
  echo "FAIL: $program ended ($rc) before showing its window" >&2
  exit 1
fi
kill -0 "$pid" || { echo "FAIL: $program ended after showing its window" >&2; exit 1; }
echo "$program showed its window"
