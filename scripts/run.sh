#!/usr/bin/env bash
# Sets up and runs Velmarin: installs the packages, builds a release, starts the local cloud
# service on loopback and then the app on this display; the service stops when the app quits.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
  echo "run.sh: no display (DISPLAY is not set): start it from a desktop session (X11 or XWayland)" >&2
  exit 1
fi
bash scripts/install-deps.sh
build=${VELMARIN_BUILD:-build}
bash scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release -DVELMARIN_TESTS=OFF -DVELMARIN_BENCH=OFF

data=${XDG_DATA_HOME:-$HOME/.local/share}/velmarin-cloud
cloud=""
# A second partner on this machine shares the first one's service.
if ! (exec 3<>/dev/tcp/127.0.0.1/8787) 2>/dev/null; then
  "$build/server/velmarin-cloud" --data "$data" &
  cloud=$!
  trap 'kill $cloud 2>/dev/null || true' EXIT
fi
"$build/src/app/velmarin" "$@"
