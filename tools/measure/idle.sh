#!/usr/bin/env bash
# tools/measure/idle.sh BUILD onboarding|paired [SECONDS] [STEP]: what one velmarin app left alone costs
# the machine. Xvfb (1920 × 1080 screens, xcompmgr on each) and velmarin-cloud on a free loopback
# port; each figure over SECONDS (60 by default) from /proc: the app's CPU and wakeups (context
# switches of all its threads), the X server's and the app screen's compositor's CPU, resident
# memory.
#   onboarding  a fresh profile's onboarding window, on its first step (STEP "story", the default:
#               the story pages through its slides beside the welcome) or on "invite" (named,
#               notifications allowed, the invite code shown and "Waiting for your love to join…"
#               spinning while it polls the service for a join)
#   paired      two apps paired on two screens (tools/measure/lib.sh), then the first one quits
#               and the second is measured: notch closed (the heart beating in the closed row),
#               open on each page (the pointer resting on the notch's header): Together,
#               Whispers, Emoji, Mood, Photo, Pet before a pet is adopted ("adoption"), Pet
#               with the pet adopted there through its "Adopt" button ("playground"), Home;
#               closed again with the screen locked (the screen saver's ActiveChanged(true)
#               sent on the apps' private session bus), closed once the launch's boost of checks
#               is over ("closed idle"), and "still": unlocked, the partner's
#               mood shown in the closed row instead of the beating heart (nothing moves), through
#               the partner's launch boost and after it
# VELMARIN_MEASURE_ENV="A=1 B=2" adds variables to the apps' environment.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=tools/measure/lib.sh
source "$here/lib.sh"
what=${2:?onboarding or paired}
seconds=${3:-60}
read -r -a extra <<<"${VELMARIN_MEASURE_ENV:-}"

measure() { # title app-pid compositor-pid
    local a0 x0 c0 a1 x1 c1 rss
    thread_switches "$2" >"$work/threads0"
    a0=$(cpu_ticks "$2"); x0=$(cpu_ticks "$xpid"); c0=$(cpu_ticks "$3")
    sleep "$seconds"
    a1=$(cpu_ticks "$2"); x1=$(cpu_ticks "$xpid"); c1=$(cpu_ticks "$3")
    thread_switches "$2" >"$work/threads1"
    # Per thread by id: a thread that came and went in between counts from zero.
    awk 'NR == FNR {before[$1] = $2; next} {print $3, $2 - before[$1]}' "$work/threads0" "$work/threads1" >"$work/threads"
    rss=$(awk '/^VmRSS/ {print $2}' /proc/"$2"/status)
    awk -v t="$1" -v s="$seconds" -v hz="$(getconf CLK_TCK)" -v a=$((a1 - a0)) -v x=$((x1 - x0)) \
        -v c=$((c1 - c0)) -v w="$(awk '{s += $2} END {print s}' "$work/threads")" -v rss="$rss" -v load="$(cut -d' ' -f1 /proc/loadavg)" 'BEGIN {
        printf "%-10s app %5.2f %% + X %5.2f %% + compositor %5.2f %% = %5.2f %% of a core; %6.1f wakeups/s; %5.1f MB; load %s\n",
            t, 100 * a / hz / s, 100 * x / hz / s, 100 * c / hz / s, 100 * (a + x + c) / hz / s, w / s, rss / 1024, load }'
    awk -v s="$seconds" '$2 > 0 {printf "  %s %.1f", $1, $2 / s} END {print ""}' "$work/threads"
}

# The apps' own session bus, where the screen saver's signal is sent (after measure_setup: its
# cleanup stops the bus too).
session_bus() {
    local address pid
    { read -r address; read -r pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
    export DBUS_SESSION_BUS_ADDRESS=$address
    pids+=("$pid")
}

case $what in
onboarding)
    measure_setup "${1:?build folder}" 1
    session_bus
    start_app solo 0 "${extra[@]}"
    wait_log solo "onboarding: started"
    case ${4:-story} in
    story) ;;
    invite)
        read -r ox0 oy0 <<<"$(origin 0)"
        sleep 1
        wclick 0 690 452; wait_log solo "welcome → name"; settle
        wclick 0 550 286; x type Ada; x key Return; wait_log solo "name → notifications"; settle
        wclick 0 715 452; allow 0 solo; wait_log solo "notifications → invite"
        x mousemove --screen 0 1900 1060 # away from the window
        ;;
    *) echo "step: story or invite" >&2; exit 2 ;;
    esac
    sleep 3
    measure "${4:-onboarding}" "$pid_solo" "${cmpids[0]}"
    ;;
paired)
    measure_setup "${1:?build folder}" 2
    session_bus
    pair_ada_ben "${extra[@]}"
    kill "$pid_ada"; sleep 3
    measure closed "$pid_ben" "${cmpids[1]}"
    x mousemove --screen 1 960 12; wait_log ben "[perf] notch open"; sleep 1
    # Each page by its tab (744 + 72 × its place in the tab bar), left alone with the pointer on
    # the notch's header, away from the cards and their hints.
    rest() { x mousemove --screen 1 1150 14; sleep 2; }
    open_page() { # place title
        click 1 $((744 + 72 * $1)) 314; rest
        measure "$2" "$pid_ben" "${cmpids[1]}"
    }
    open_page 1 together
    open_page 2 whispers
    open_page 3 emoji
    open_page 4 mood
    open_page 5 photo
    open_page 6 adoption # the Pet page before there is a pet
    click 1 1085 249; wait_log ben "tap: adopted a"; rest # "Adopt", under the adoption form
    measure playground "$pid_ben" "${cmpids[1]}"
    open_page 0 home
    x mousemove --screen 1 960 800; wait_log ben "[perf] notch close"; sleep 2
    saver() { dbus-send --session --type=signal /org/freedesktop/ScreenSaver org.freedesktop.ScreenSaver.ActiveChanged "boolean:$1"; }
    saver true
    wait_log ben "screen: nobody watching" 1 5 || true
    measure locked "$pid_ben" "${cmpids[1]}"
    relaxed=$(log ben | grep -cF "checks now every 60.0 seconds (idle)" || true)
    saver false
    wait_log ben "screen: watched again" 1 5 || true
    # The heart beating again, once Ben's own launch boost is over (checks at the poll interval).
    wait_log ben "checks now every 60.0 seconds (idle)" $((relaxed + 1)) 600 || true
    sleep 5
    measure "closed idle" "$pid_ben" "${cmpids[1]}"
    # Still: nothing moves on screen. Ada comes back, sets a mood (her notch's Mood page, the
    # first cell of its last row) and quits; Ben's closed row shows the mood instead of the heart.
    start_app ada 0 "${extra[@]}"
    wait_log ada "started: paired" 2
    x mousemove --screen 0 960 12; wait_log ada "[perf] notch open"; sleep 1
    click 0 $((744 + 72 * 4)) 314; sleep 1
    click 0 722 256
    wait_log ada "tap: mood"
    wait_log ben "found mood" 1 30
    x mousemove --screen 0 960 800; sleep 2
    kill "$pid_ada"; sleep 3
    # Ada's launch boosted Ben's checks (every 2 s for 600 s): measured through the boost, then
    # once the checks are back at the poll interval.
    relaxed=$(log ben | grep -cF "checks now every 60.0 seconds (idle)" || true)
    measure still "$pid_ben" "${cmpids[1]}"
    wait_log ben "checks now every 60.0 seconds (idle)" $((relaxed + 1)) 700 || true
    sleep 5
    measure "still idle" "$pid_ben" "${cmpids[1]}"
    ;;
*) echo "onboarding or paired" >&2; exit 2 ;;
esac
