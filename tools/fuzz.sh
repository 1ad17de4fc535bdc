#!/usr/bin/env bash
# tools/fuzz.sh [SECONDS] [BUILD]: builds every library with clang, instrumented for libFuzzer
# and AddressSanitizer, and runs each fuzz target of tests/fuzz for SECONDS (default 600).
# Inputs that found new paths are kept in BUILD/fuzz-corpus/<target> (the seeds in
# tests/fuzz/corpus/<target> are only read); a crash leaves its input as BUILD/crash-*.
# CI (scripts/test.sh) runs it for a few seconds per target.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
build=${2:-build-fuzz}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++-14 \
    -DVELMARIN_FUZZ=ON -DVELMARIN_TESTS=OFF -DVELMARIN_BENCH=OFF
fi
cmake --build "$build" --parallel "${VELMARIN_JOBS:-$(nproc)}" --target velmarin_libraries velmarin_fuzzers

status=0
for seeds in tests/fuzz/corpus/*/; do
  target=$(basename "$seeds")
  corpus="$build/fuzz-corpus/$target"
  mkdir -p "$corpus"
  log="$build/$target.log"
  if QT_QPA_PLATFORM=offscreen "$build/tests/fuzz/$target" "$corpus" "$seeds" -max_total_time="$seconds" \
      -artifact_prefix="$build/crash-$target-" >"$log" 2>&1; then
    echo "fuzz: $target ok ($(grep -c . "$log") lines in $log)"
  else
    echo "fuzz: $target FAILED; the end of $log:" >&2
    tail -n 40 "$log" >&2
    status=1
  fi
done
exit $status
