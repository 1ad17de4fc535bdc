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

# The accessibility bus (AT-SPI) on this private session bus, for the test that reads the app's
# accessibility tree as a screen reader does. Its sockets go to a runtime folder of its own, so
# neither the desktop's bus nor another test session's is touched; the apps of other tests leave
# their bridges off, as accessibility stays disabled unless an app forces it on.
launcher=/usr/libexec/at-spi-bus-launcher
if [ -x "$launcher" ] && /usr/bin/python3 -c "import pyatspi" 2>/dev/null; then
  a11y_runtime=$(mktemp -d)
  XDG_RUNTIME_DIR=$a11y_runtime "$launcher" --launch-immediately >/dev/null 2>&1 &
  a11y_pid=$!
  trap 'kill ${xvfb_pid:-} $a11y_pid 2>/dev/null || true; rm -rf "$a11y_runtime"' EXIT
  # Asked only once the launcher owns its name: an earlier call would start a second one.
  for _ in $(seq 50); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q "boolean true" && break
    sleep 0.1
  done
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null |
    grep -q "unix:" && export VELMARIN_TEST_A11Y=1
fi
[ -n "${VELMARIN_TEST_A11Y:-}" ] || echo "test-session: no accessibility bus; the screen-reader test is skipped" >&2

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 300 "$@"
