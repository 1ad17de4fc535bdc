#!/usr/bin/env bash
# Sets up and runs every test: installs the packages, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, builds the libraries with clang and runs the fuzz targets briefly,
# then runs ctest inside a private session bus (with an unlocked
# keyring for the Secret Service test) and a private X server (for the panel test).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${VELMARIN_TEST_BUILD:-build-test}
bash scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Debug -DVELMARIN_SANITIZE=ON
# Every library again with clang (instrumented for libFuzzer), and each fuzz target run for a
# few seconds on its seed corpus; the test suite itself is built once, above.
bash tools/fuzz.sh "${VELMARIN_FUZZ_SECONDS:-5}" "${VELMARIN_FUZZ_BUILD:-build-fuzz}"
exec dbus-run-session -- bash scripts/test-session.sh "$build" "$@"
