#!/usr/bin/env bash
# scripts/build.sh DIR [cmake options...]: configure (once) and build into DIR
# (VELMARIN_JOBS limits the parallel jobs).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:?build folder}
# Compiled objects are shared with other checkouts of the project (another clone, a worktree).
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
shift
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja "$@"
fi
cmake --build "$dir" --parallel "${VELMARIN_JOBS:-$(nproc)}"
