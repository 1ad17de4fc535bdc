#!/usr/bin/env bash
# tools/measure/two_desktops.sh BUILD [TAPS]: figures for two real velmarin apps on one machine.
# Starts an X server with two screens (xcompmgr on each), velmarin-cloud on a free loopback port
# and one app per screen on profiles of their own, pairs them through the onboarding windows with
# the real pointer and keyboard (xdotool), then measures:
#   1. tap to arrival: a heart clicked on the first screen's notch → the effect on the second
#      (click times from this script, arrival from the second app's log, both in UTC;
#      both apps are in the live room);
#   2. the idle second app over 60 s (notch closed, no banner): wakeups/s, CPU, resident memory,
#      from /proc;
#   3. the frame-timing spans ("[perf]" lines) for open, close, each tab and the pours.
# Prints the figures; the logs and screenshots stay in the work folder it names.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=tools/measure/lib.sh
source "$here/lib.sh"
taps=${2:-20}
measure_setup "${1:?build folder}" 2
pair_ada_ben

# Frame spans: open, every tab, close.
x mousemove --screen 0 960 12; wait_log ada "[perf] notch open"
for i in 1 2 3 4 5 6 0; do click 0 $(( 744 + 72 * i )) 314; sleep 1; done
click 0 $(( 744 + 72 * 3 )) 314; sleep 1 # the emoji page

# Tap to arrival: one heart every 2.5 s (each arrives alone, not batched with the last).
x mousemove --screen 0 721 130; sleep 0.3
for i in $(seq "$taps"); do apps_date "+%Y-%m-%d %H:%M:%S.%N" >>"$work/clicks"; x click 1; wait_log ben "effect: " "$i"; sleep 2.5; done
# Splashes: full screen, then nine different emojis clicked in one quick run (what arrives
# together splashes together: 8 glyphs per emoji, at most 60).
click 0 1184 67; sleep 0.5
before=$(log ben | grep -cF "[perf] splash" || true)
run=()
for i in 0 1 2 3 4 5 6; do run+=(mousemove --screen 0 $(( 721 + 80 * i )) 130 click 1); done
run+=(mousemove --screen 0 721 190 click 1 mousemove --screen 0 801 190 click 1)
x "${run[@]}"
wait_log ben "[perf] splash" $(( before + 1 )) 60; sleep 8
click 0 1058 67; sleep 0.5 # back to pouring out of the notch
x mousemove --screen 0 960 800; wait_log ada "[perf] notch close"; sleep 3
python3 - "$work" <<'PY'
import re, sys, datetime, statistics
work = sys.argv[1]
def lines(who):
    return open(f"{work}/{who}/state/Velmarin/logs/velmarin.log", encoding="utf-8").read().splitlines()
def stamp(line):
    return datetime.datetime.strptime(line[:23], "%Y-%m-%d %H:%M:%S.%f")
taps = [stamp(l) for l in open(f"{work}/clicks").read().splitlines()]
arrivals = [stamp(l) for l in lines("ben") if " effect: " in l]
ms = sorted((a - t).total_seconds() * 1000 for t, a in zip(taps, arrivals))
if ms:
    p99 = ms[min(len(ms) - 1, int(round(0.99 * (len(ms) - 1))))]
    print(f"tap to arrival over {len(ms)} taps: median {statistics.median(ms):.0f} ms, "
          f"p99 {p99:.0f} ms, min {ms[0]:.0f} ms, max {ms[-1]:.0f} ms")
spans = [(who, l[26:]) for who in ("ada", "ben") for l in lines(who) if "[perf]" in l]
for who, l in spans:
    print(who + ": " + l)
print(f"{len(spans)} frame spans, {sum('LAGGED' in l for _, l in spans)} LAGGED")
PY

# The idle app (ben: paired, notch closed, no banner) over 60 s.
sleep 5
thread_switches "$pid_ben" >"$work/threads0"; t0=$(cpu_ticks "$pid_ben")
sleep 60
thread_switches "$pid_ben" >"$work/threads1"; t1=$(cpu_ticks "$pid_ben")
# Per thread by id: a thread that came and went in between counts from zero.
awk 'NR == FNR {before[$1] = $2; next} {printf "%s %d\n", $3, $2 - before[$1]}' \
    "$work/threads0" "$work/threads1" >"$work/threads"
hz=$(getconf CLK_TCK)
rss=$(awk '/^VmRSS/ {print $2}' /proc/"$pid_ben"/status)
sw=$(awk '{s += $2} END {print s}' "$work/threads")
awk -v sw="$sw" -v t=$(( t1 - t0 )) -v hz="$hz" -v rss="$rss" 'BEGIN {
    printf "idle app over 60 s: %.2f wakeups/s, %.3f %% of a core, %.1f MB resident\n", sw / 60, 100 * t / hz / 60, rss / 1024 }'
echo "wakeups/s by thread:"
awk '$2 > 0 {printf "  %-20s %.2f\n", $1, $2 / 60}' "$work/threads" | sort -k2 -rn
