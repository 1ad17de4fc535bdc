#!/usr/bin/env bash
# Sets up and runs Velmarin: installs the packages, builds a release and starts the app on this
# display. The app starts the local cloud service (velmarin-cloud on 127.0.0.1:8787) itself when
# nothing answers there, and leaves it running for the next launch and for a second partner's
# profile on this machine; its output goes to velmarin-cloud.log in its data folder.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
  echo "run.sh: no display (DISPLAY is not set): start it from a desktop session (X11 or XWayland)" >&2
  exit 1
fi
bash scripts/install-deps.sh
build=${VELMARIN_BUILD:-build}
bash scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release -DVELMARIN_TESTS=OFF -DVELMARIN_BENCH=OFF
exec "$build/src/app/velmarin" "$@"
