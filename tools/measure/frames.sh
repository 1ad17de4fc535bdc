#!/usr/bin/env bash
# tools/measure/frames.sh BUILD [OLD_BUILD] [SECONDS]: what the app's moving states cost beside the
# floor of any 60 fps repaint, measured in the same run; with OLD_BUILD, each state of both builds
# in turn, so old and new compare at the same load. One X server (Xvfb, a 1920 × 1080 screen per
# app, xcompmgr on each), velmarin-cloud (BUILD's) on a free loopback port, the apps' own session
# bus. Each state is left alone for SECONDS (30 by default) and its CPU read from /proc: the app,
# the X server and its screen's compositor ("in all"); through the same window its frames a second
# are counted (tools/measure/frame_count.py, X's DAMAGE events), and the wakeups of Qt's raster
# thread pool. Nothing else draws meanwhile.
#   floor       velmarin-floor-window (a bare Qt window moving a 40 × 40 box by 1 px at 60 Hz)
#               before and after every state; beside a paired app with its screen locked (its
#               animations paused)
#   onboarding  a fresh profile's onboarding window on its first step (the story), from 8 s after
#               it started (past the launch's one-off work)
#   closed      two apps paired, the first one quit; the second's notch closed, the heart beating,
#               in its launch's boost of checks (every 2 s)
#   adoption, playground   its notch open on the Pet page before and after "Adopt"
# Prints each state's cost, then a table: in all as a ratio to the mean of the floors measured
# just before and after it, and per frame (in all / frames a second) as a ratio to theirs.
# VELMARIN_MEASURE_ENV="A=1 B=2" adds variables to the apps' environment.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=tools/measure/lib.sh
source "$here/lib.sh"
new_build=$(realpath "${1:?build folder}")
old_build=${2:+$(realpath "$2")}
seconds=${3:-30}
read -r -a extra <<<"${VELMARIN_MEASURE_ENV:-}"
measure_setup "$new_build" 2
floor_bin=$new_build/tools/measure/velmarin-floor-window
[ -x "$floor_bin" ] || { echo "no $floor_bin: build the velmarin-floor-window target" >&2; exit 2; }
{ read -r address; read -r bus; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS=$address
pids+=("$bus")
top=$work
: >"$top/rows"

measure() { # title pid screen
    local a0 x0 c0 a1 x1 c1 fps pool comp=${cmpids[$3]}
    # The frames are counted through the same window (the counter's own CPU is not counted; its
    # DAMAGE events cost the X server a little, for the floor as for the app).
    python3 "$here/frame_count.py" "$server.$3" "$seconds" >"$top/fps" &
    local counter=$!
    thread_switches "$2" >"$top/threads0"
    a0=$(cpu_ns "$2"); x0=$(cpu_ns "$xpid"); c0=$(cpu_ns "$comp")
    sleep "$seconds"
    a1=$(cpu_ns "$2"); x1=$(cpu_ns "$xpid"); c1=$(cpu_ns "$comp")
    thread_switches "$2" >"$top/threads1"
    wait "$counter"; fps=$(cat "$top/fps")
    # Qt's raster thread pool: woken by every fill of 96 spans or more.
    pool=$(awk 'NR == FNR {before[$1] = $2; next} $3 ~ /pooled/ {s += $2 - before[$1]} END {print s + 0}' \
        "$top/threads0" "$top/threads1")
    awk -v t="$1" -v s="$seconds" -v hz=1e9 -v a=$((a1 - a0)) -v x=$((x1 - x0)) -v c=$((c1 - c0)) \
        -v fps="$fps" -v pool="$pool" -v load="$(cut -d' ' -f1 /proc/loadavg)" 'BEGIN {
        all = 100 * (a + x + c) / hz / s
        printf "%-15s app %5.2f %% + X %5.2f %% + compositor %5.2f %% = %5.2f %% of a core; %5.1f frames/s; pool %.1f wakeups/s; load %s\n",
            t, 100 * a / hz / s, 100 * x / hz / s, 100 * c / hz / s, all, fps, pool / s, load
        printf "%s\t%.3f\t%s\n", t, all, fps >>"'"$top/rows"'" }'
}

floor() { # screen
    env DISPLAY="$server.$1" QT_QPA_PLATFORM=xcb "$floor_bin" >/dev/null 2>&1 &
    local p=$!; pids+=("$p")
    sleep 3
    measure floor "$p" "$1"
    kill "$p"; wait "$p" 2>/dev/null || true
}

# The builds to measure, each with a tag for its rows.
runs=("new:$new_build")
[ -n "$old_build" ] && runs=("old:$old_build" "new:$new_build")

floor 0
for run in "${runs[@]}"; do
    build=${run#*:}
    start_app "solo_${run%%:*}" 0 "${extra[@]}"
    wait_log "solo_${run%%:*}" "onboarding: started"
    # Past the launch's one-off work (the splash window is made 5 s in), so that what is measured
    # is the story's frames alone; a launch's own cost is the stalls script's.
    sleep 8
    eval "p=\$pid_solo_${run%%:*}"
    measure "onboarding ${run%%:*}" "$p" 0
    kill "$p"; wait "$p" 2>/dev/null || true
    floor 0
done

# Between the paired states the floor runs with Ben's screen locked (the screen saver's signal
# on the apps' bus): his animations pause, so the floor has the X server to itself.
saver() { dbus-send --session --type=signal /org/freedesktop/ScreenSaver org.freedesktop.ScreenSaver.ActiveChanged "boolean:$1"; }
locked_floor() {
    local n; n=$(log ben | grep -cF "screen: nobody watching" || true)
    saver true; wait_log ben "screen: nobody watching" $((n + 1)) 5 || true
    sleep 1; floor 0
    n=$(log ben | grep -cF "screen: watched again" || true)
    saver false; wait_log ben "screen: watched again" $((n + 1)) 5 || true
    sleep 2
}
for run in "${runs[@]}"; do
    tag=${run%%:*}
    build=${run#*:}
    # Each build's couple on profiles of its own; the service (and its mail) is shared.
    work=$top/$tag; mkdir -p "$work"; ln -sfn "$top/cloud" "$work/cloud"
    pair_ada_ben "${extra[@]}"
    kill "$pid_ada"; sleep 3
    locked_floor
    measure "closed $tag" "$pid_ben" 1
    locked_floor
    x mousemove --screen 1 960 12; wait_log ben "[perf] notch open"; sleep 1
    click 1 $((744 + 72 * 6)) 314; x mousemove --screen 1 1150 14; sleep 2 # the Pet tab
    measure "adoption $tag" "$pid_ben" 1
    locked_floor
    click 1 1085 249; wait_log ben "tap: adopted a"; x mousemove --screen 1 1150 14; sleep 2 # "Adopt"
    measure "playground $tag" "$pid_ben" 1
    locked_floor
    kill "$pid_ben"; wait "$pid_ben" 2>/dev/null || true
done

echo
# Each state against the floors measured just before and after it (the load moves in between).
awk -F'\t' '
    {t[NR] = $1; a[NR] = $2; f[NR] = $3}
    END {
        printf "%-15s %8s %9s %12s %10s %12s\n", "state", "in all", "frames/s", "floor beside", "× floor", "× per frame"
        for (i = 1; i <= NR; i++) {
            if (t[i] == "floor")
                continue
            fa = 0; ff = 0; n = 0
            for (j = i - 1; j >= 1; j--) if (t[j] == "floor") { fa += a[j]; ff += f[j]; n++; break }
            for (j = i + 1; j <= NR; j++) if (t[j] == "floor") { fa += a[j]; ff += f[j]; n++; break }
            fa /= n; ff /= n
            printf "%-15s %6.2f %% %9.1f %10.2f %% %9.2f × %9s\n", t[i], a[i], f[i], fa, a[i] / fa,
                (f[i] > 0 ? sprintf("%.2f ×", (a[i] / f[i]) / (fa / ff)) : "-")
        }
    }' "$top/rows"
