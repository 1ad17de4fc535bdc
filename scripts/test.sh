#!/usr/bin/env bash
# Sets up and runs every test: installs the packages, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs ctest inside a private session bus (with an unlocked
# keyring for the Secret Service test) and a private X server (for the panel test).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${VELMARIN_TEST_BUILD:-build-test}
bash scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Debug -DVELMARIN_SANITIZE=ON
exec dbus-run-session -- bash scripts/test-session.sh "$build" "$@"
