#!/usr/bin/env bash
# tests/at_local_time.sh 'YYYY-MM-DD HH:MM:SS' COMMAND [ARGS...]
# Runs COMMAND with the wall clock moved so that it reads that local time as the command starts,
# and runs on from there. Every process it starts (the service, the apps, an X server) inherits
# the same move. The clock is shifted by an offset rather than set to a fixed start, so processes
# started later agree with it to the second; monotonic clocks, which the event loops, timers and
# timeouts run on, are left alone.
set -euo pipefail
at=${1:?local time}
shift
lib=""
for dir in /usr/lib/*/faketime /usr/lib/faketime; do
  [ -f "$dir/libfaketimeMT.so.1" ] && { lib=$dir/libfaketimeMT.so.1; break; }
done
if [ -z "$lib" ]; then
  echo "at_local_time: libfaketime is not installed" >&2
  exit 1
fi
offset=$(($(date -d "$at" +%s) - $(date +%s)))
export FAKETIME
FAKETIME=$(printf '%+d' "$offset")
export FAKETIME_DONT_FAKE_MONOTONIC=1
# libfaketime moves the file times stat() reads as well, so fontconfig under the moved clock finds
# the system's font caches stale and, where it may, rewrites them with moved times: stale in turn
# for every process on the real clock, whose first font use then rescans every font file. Moved
# processes keep caches of their own instead.
if [ -f /etc/fonts/fonts.conf ] && [ -z "${VELMARIN_KEEP_FONTCONFIG:-}" ]; then
  fc_dir="${TMPDIR:-/tmp}/velmarin-fontconfig-moved-$(id -u)"
  mkdir -p "$fc_dir/cache"
  if [ ! -s "$fc_dir/fonts.conf" ]; then
    sed 's|<cachedir[^>]*>[^<]*</cachedir>||g' /etc/fonts/fonts.conf |
      sed "s|</fontconfig>|<cachedir>$fc_dir/cache</cachedir></fontconfig>|" >"$fc_dir/fonts.conf.$$"
    mv -f "$fc_dir/fonts.conf.$$" "$fc_dir/fonts.conf"
  fi
  export FONTCONFIG_FILE="$fc_dir/fonts.conf"
fi
# VELMARIN_REAL_TIMERS, a build's tests/libvelmarin_real_timers.so (the test binaries name it),
# keeps boot-time timers running on time under the moved clock; apps started without it would
# have their continuous timers misplaced.
[ -n "${VELMARIN_REAL_TIMERS:-}" ] && lib="$VELMARIN_REAL_TIMERS $lib"
export LD_PRELOAD="$lib${LD_PRELOAD:+ $LD_PRELOAD}"
# The sanitizer runtime of a sanitized build then comes second, which it accepts when told to.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
exec "$@"
