#!/usr/bin/env bash
# scripts/build.sh DIR [cmake options...]: configure (once) and build into DIR
# (VELMARIN_JOBS limits the parallel jobs).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:?build folder}
# Compiled objects are shared with other checkouts of the project (another clone, a worktree).
# Paths below the checkout are hashed relative to it, and the working folder is left out of the
# hash of debug builds, so another clone hits the same objects.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
shift
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja "$@"
fi
cmake --build "$dir" --parallel "${VELMARIN_JOBS:-$(nproc)}"
