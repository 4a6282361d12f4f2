#!/usr/bin/env bash
# Builds the fuzz targets with clang (in build-fuzz/ unless WAVRO_FUZZ_BUILD names another
# folder) and runs each for the given number of seconds on its seed corpus, which grows in the
# build folder. Prints each target's runs and what it found; fails when a target found a fault
# (the input that shows it lands in BUILD/artifacts/).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
build=${WAVRO_FUZZ_BUILD:-build-fuzz}
targets=(csv_fuzz prx_fuzz ini_fuzz frame_fuzz mediasource_fuzz decoding_fuzz tags_fuzz)

if [[ ! -f $build/CMakeCache.txt ]]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DWAVRO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

fuzz/make_seeds.sh "$build/seeds"
mkdir -p "$build/artifacts"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The targets run side by side, each for the given time.
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t"
  "$build/bin/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" \
    "$build/corpus/$t" "$build/seeds/$t" >"$build/$t.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  log="$build/$t.log"
  status=0
  wait "${pids[$i]}" || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if ((status != 0)); then
    failed=1
    echo "$t: ${runs:-?} runs, FOUND A FAULT (exit $status); see $log and $build/artifacts/"
    grep -m3 -E "ERROR|SUMMARY|runtime error|deadly signal" "$log" || true
  else
    echo "$t: ${runs:-?} runs in ${seconds} s, nothing found"
  fi
done
exit $failed
