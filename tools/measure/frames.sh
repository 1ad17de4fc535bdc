#!/usr/bin/env bash
# tools/measure/frames.sh BUILD [SECONDS] [ROUNDS]: what the app's moving states cost beside the
# floor of any 60 fps repaint, measured in the same run. One X server (Xvfb, a 1920 × 1080 screen
# per app, xcompmgr on each), velmarin-cloud on a free loopback port, the apps' own session bus.
# Each state is left alone for SECONDS (30 by default) and its CPU read from /proc: the app, the X
# server and its screen's compositor ("in all"); through the same window its frames a second are
# counted (tools/measure/frame_count.py, X's DAMAGE events), and the wakeups of Qt's raster thread
# pool. Nothing else draws meanwhile.
#   floor       velmarin-floor-window (a bare Qt window moving a 40 × 40 box by 1 px at 60 Hz),
#               ROUNDS times (2 by default), interleaved with the onboarding window, and once
#               more at the end with the paired app's screen locked
#   onboarding  a fresh profile's onboarding window on its first step (the story), ROUNDS times
#   closed      two apps paired, the first one quit; the second's notch closed, the heart beating,
#               in its launch's boost of checks (every 2 s)
#   adoption, playground   its notch open on the Pet page before and after "Adopt"
# Prints each state's cost, then a table: in all as a ratio to the floor's mean, and per frame
# (in all / frames a second) as a ratio to the floor's per frame.
# VELMARIN_MEASURE_ENV="A=1 B=2" adds variables to the apps' environment.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=tools/measure/lib.sh
source "$here/lib.sh"
seconds=${2:-30}
rounds=${3:-2}
read -r -a extra <<<"${VELMARIN_MEASURE_ENV:-}"
measure_setup "${1:?build folder}" 2
floor_bin=$build/tools/measure/velmarin-floor-window
[ -x "$floor_bin" ] || { echo "no $floor_bin: build the velmarin-floor-window target" >&2; exit 2; }
{ read -r address; read -r bus; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS=$address
pids+=("$bus")
: >"$work/rows"

measure() { # title pid screen
    local a0 x0 c0 a1 x1 c1 fps pool comp=${cmpids[$3]}
    # The frames are counted through the same window (the counter's own CPU is not counted; its
    # DAMAGE events cost the X server a little, for the floor as for the app).
    python3 "$here/frame_count.py" "$server.$3" "$seconds" >"$work/fps" &
    local counter=$!
    thread_switches "$2" >"$work/threads0"
    a0=$(cpu_ticks "$2"); x0=$(cpu_ticks "$xpid"); c0=$(cpu_ticks "$comp")
    sleep "$seconds"
    a1=$(cpu_ticks "$2"); x1=$(cpu_ticks "$xpid"); c1=$(cpu_ticks "$comp")
    thread_switches "$2" >"$work/threads1"
    wait "$counter"; fps=$(cat "$work/fps")
    # Qt's raster thread pool: woken by every fill of 96 spans or more.
    pool=$(awk 'NR == FNR {before[$1] = $2; next} $3 ~ /pooled/ {s += $2 - before[$1]} END {print s + 0}' \
        "$work/threads0" "$work/threads1")
    awk -v t="$1" -v s="$seconds" -v hz="$(getconf CLK_TCK)" -v a=$((a1 - a0)) -v x=$((x1 - x0)) -v c=$((c1 - c0)) \
        -v fps="$fps" -v pool="$pool" -v load="$(cut -d' ' -f1 /proc/loadavg)" 'BEGIN {
        all = 100 * (a + x + c) / hz / s
        printf "%-11s app %5.2f %% + X %5.2f %% + compositor %5.2f %% = %5.2f %% of a core; %5.1f frames/s; pool %.1f wakeups/s; load %s\n",
            t, 100 * a / hz / s, 100 * x / hz / s, 100 * c / hz / s, all, fps, pool / s, load
        printf "%s\t%.3f\t%s\n", t, all, fps >>"'"$work/rows"'" }'
}

floor() { # screen
    env DISPLAY="$server.$1" QT_QPA_PLATFORM=xcb "$floor_bin" >/dev/null 2>&1 &
    local p=$!; pids+=("$p")
    sleep 3
    measure floor "$p" "$1"
    kill "$p"; wait "$p" 2>/dev/null || true
}

for r in $(seq "$rounds"); do
    floor 0
    start_app "solo$r" 0 "${extra[@]}"
    wait_log "solo$r" "onboarding: started"
    sleep 3
    eval "p=\$pid_solo$r"
    measure onboarding "$p" 0
    kill "$p"; wait "$p" 2>/dev/null || true
done

pair_ada_ben "${extra[@]}"
kill "$pid_ada"; sleep 3
measure closed "$pid_ben" 1
x mousemove --screen 1 960 12; wait_log ben "[perf] notch open"; sleep 1
rest() { x mousemove --screen 1 1150 14; sleep 2; }
click 1 $((744 + 72 * 6)) 314; rest # the Pet tab
measure adoption "$pid_ben" 1
click 1 1085 249; wait_log ben "tap: adopted a"; rest # "Adopt", under the adoption form
measure playground "$pid_ben" 1
x mousemove --screen 1 960 800; wait_log ben "[perf] notch close"; sleep 2
dbus-send --session --type=signal /org/freedesktop/ScreenSaver org.freedesktop.ScreenSaver.ActiveChanged boolean:true
wait_log ben "screen: nobody watching" 1 5 || true
sleep 2
floor 0

echo
awk -F'\t' '
    $1 == "floor" {fa += $2; ff += $3; n++}
    {t[NR] = $1; a[NR] = $2; f[NR] = $3}
    END {
        fa /= n; ff /= n
        printf "floor: %.2f %% of a core in all at %.1f frames/s (mean of %d)\n", fa, ff, n
        printf "%-11s %8s %9s %10s %10s\n", "state", "in all", "frames/s", "× floor", "× per frame"
        for (i = 1; i <= NR; i++) if (t[i] != "floor")
            printf "%-11s %6.2f %% %9.1f %9.2f × %9s\n", t[i], a[i], f[i], a[i] / fa,
                (f[i] > 0 ? sprintf("%.2f ×", (a[i] / f[i]) / (fa / ff)) : "-")
    }' "$work/rows"
