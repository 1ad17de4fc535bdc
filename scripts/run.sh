#!/usr/bin/env bash
# Sets up and runs Velmarin: installs the packages, builds a release, starts the local cloud
# service on loopback and then the app (until the app exists: builds and starts the service).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${VELMARIN_BUILD:-build}
bash scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release -DVELMARIN_TESTS=OFF -DVELMARIN_BENCH=OFF

data=${XDG_DATA_HOME:-$HOME/.local/share}/velmarin-cloud
"$build/server/velmarin-cloud" --data "$data" &
cloud=$!
trap 'kill $cloud 2>/dev/null || true' EXIT

if [ -x "$build/src/app/velmarin" ]; then
  "$build/src/app/velmarin"
else
  echo "velmarin-cloud runs on 127.0.0.1:8787 (Ctrl-C stops it)"
  wait $cloud
fi
