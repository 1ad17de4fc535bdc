#!/usr/bin/env bash
# Runs ctest in the environment scripts/test.sh prepares. Not meant to be called directly.
set -euo pipefail
build=$1
shift

# A login keyring unlocked with an empty password (the newline ends it; without one no keyring
# is made and every store asks for a prompt), so nothing can wait on a prompt. The Secret
# Service test runs only when a probe item can be stored and read back.
export XDG_DATA_HOME=$(mktemp -d)
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"
if command -v gnome-keyring-daemon >/dev/null && command -v secret-tool >/dev/null; then
  eval "$(printf '\n' | timeout 10 gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
  # The daemon claims its bus name a moment after --unlock returns; a client that came first
  # would have a second, locked daemon started for it.
  for _ in $(seq 50); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true" && break
    sleep 0.1
  done
  if printf probe | timeout 10 secret-tool store --label="Velmarin test probe" velmarin-test probe >/dev/null 2>&1 &&
    [ "$(timeout 10 secret-tool lookup velmarin-test probe 2>/dev/null)" = probe ]; then
    export VELMARIN_SECRET_SERVICE=1
  else
    echo "test-session: no unlocked keyring; the Secret Service test is skipped" >&2
  fi
fi

# A private X server for the tests that need a real one; the rest use the offscreen platform.
display=""
if command -v Xvfb >/dev/null; then
  for n in $(seq 91 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
  done
  if [ -n "$display" ]; then
    Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
    export VELMARIN_TEST_DISPLAY=$display
  fi
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 300 "$@"
