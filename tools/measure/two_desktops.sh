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
build=$(realpath "${1:?build folder}")
taps=${2:-20}
work=$(mktemp -d /tmp/velmarin-measure.XXXXXX)
echo "work folder: $work"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

# The X server picks its own display number.
exec 3< <(Xvfb -displayfd 1 -nolisten tcp -screen 0 1920x1080x24 -screen 1 1920x1080x24 2>/dev/null & echo "pid $!"; wait)
read -r _ xpid <&3; pids+=("$xpid")
read -r n <&3
server=":$n"
for s in 0 1; do xcompmgr -d "$server.$s" >/dev/null 2>&1 & pids+=($!); done

mkdir -p "$work/cloud"
exec 4< <("$build/server/velmarin-cloud" --listen 127.0.0.1 --port 0 --data "$work/cloud" 2>"$work/cloud.log" & echo "pid $!"; wait)
read -r _ cpid <&4; pids+=("$cpid")
read -r _ _ port <&4
url="http://127.0.0.1:$port"

start_app() { # name screen
    local p="$work/$1"; mkdir -p "$p/config" "$p/data" "$p/state"
    env TZ=UTC DISPLAY="$server.$2" QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$p/config" XDG_DATA_HOME="$p/data" \
        XDG_STATE_HOME="$p/state" VELMARIN_KEYS=file VELMARIN_CLOUD_URL="$url" VELMARIN_INVITE_URL="$url" \
        VELMARIN_LIVE_URL="ws://127.0.0.1:$port" "$build/src/app/velmarin" >"$p/stdout" 2>"$p/stderr" &
    pids+=($!); eval "pid_$1=$!"
}
log() { cat "$work/$1/state/Velmarin/logs/velmarin.log" 2>/dev/null || true; }
wait_log() { # name text [count] [seconds]
    local want=${3:-1} tries=$(( ${4:-30} * 10 ))
    for _ in $(seq "$tries"); do
        [ "$(log "$1" | grep -cF -- "$2")" -ge "$want" ] && return 0
        sleep 0.1
    done
    echo "timed out waiting for '$2' in $1's log" >&2; return 1
}
x() { DISPLAY=$server xdotool "$@"; }
click() { x mousemove --screen "$1" "$2" "$3"; sleep 0.06; x click 1; } # screen x y
settle() { sleep 0.7; }

start_app ada 0; start_app ben 1
wait_log ada "onboarding: started"; wait_log ben "onboarding: started"
# The onboarding windows (760 × 480; where they open is up to the app, with no window manager).
origin() { # screen → "x y" of its onboarding window
    local geo; for _ in $(seq 100); do
        geo=$(DISPLAY=$server.$1 xdotool search --screen "$1" --onlyvisible --name '^Welcome to Velmarin$' getwindowgeometry 2>/dev/null || true)
        [ -n "$geo" ] && break; sleep 0.1; done
    sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p' <<<"$geo"
}
read -r ox0 oy0 <<<"$(origin 0)"; read -r ox1 oy1 <<<"$(origin 1)"
wclick() { local ox=ox$1 oy=oy$1; click "$1" $(( ${!ox} + $2 )) $(( ${!oy} + $3 )); } # in the window
sleep 1

# Pairing through the onboarding windows.
allow() { # screen name: the "Allow notifications" question, centred on the screen
    local geo; for _ in $(seq 100); do
        geo=$(DISPLAY=$server.$1 xdotool search --screen "$1" --onlyvisible --name '^Velmarin$' getwindowgeometry 2>/dev/null || true)
        [ -n "$geo" ] && break; sleep 0.1; done
    local pos size; pos=$(sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p' <<<"$geo")
    size=$(sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p' <<<"$geo")
    set -- "$1" "$2" $pos $size
    sleep 0.3; click "$1" $(( $3 + $5 - 152 )) $(( $4 + $6 - 25 ))
    wait_log "$2" "onboarding: notifications allowed"
}
wclick 0 690 452; wait_log ada "welcome → name"; settle
wclick 0 550 286; x type Ada; x key Return; wait_log ada "name → notifications"; settle
wclick 0 715 452; allow 0 ada; wait_log ada "notifications → invite"; settle
wclick 0 500 291; x type ben@example.org; wclick 0 658 291; wait_log ada "send invite email took"
sleep 0.5
mail=$(ls -t "$work/cloud/mail-spool"/*.eml | head -1)
code=$(tr -d '\r' <"$mail" | sed '1,/^$/d' | base64 -d | sed -n 's/.*invite code: \([A-Z0-9]\{6\}\).*/\1/p')
echo "invite code from the mail: $code"
wclick 1 550 306; wait_log ben "welcome → name"; settle
wclick 1 550 286; x type Ben; x key Return; wait_log ben "name → notifications"; settle
wclick 1 715 452; allow 1 ben; wait_log ben "notifications → join"; settle
wclick 1 550 286; x type "$code"; x key Return; wait_log ben "look up code took"; settle
wclick 1 715 452
sleep 4.5 # the inviter's screen polls for the request every 3 s
wclick 0 593 286; wait_log ada "invite → date"; wait_log ben "join → login"; settle
wclick 0 715 452; wait_log ada "date → login"; settle
wclick 0 715 452; wait_log ada "login → done"; settle
wclick 1 715 452; wait_log ben "login → done"; settle
wclick 0 715 452; wclick 1 715 452
wait_log ada "ping subscription saved"; wait_log ben "ping subscription saved"
x mousemove --screen 1 960 800; sleep 2
echo "paired"

# Frame spans: open, every tab, close.
x mousemove --screen 0 960 12; wait_log ada "[perf] notch open"
for i in 1 2 3 4 5 6 0; do click 0 $(( 744 + 72 * i )) 314; sleep 1; done
click 0 $(( 744 + 72 * 3 )) 314; sleep 1 # the emoji page

# Tap to arrival: one heart every 2.5 s (each arrives alone, not batched with the last).
x mousemove --screen 0 721 130; sleep 0.3
for i in $(seq "$taps"); do date -u "+%Y-%m-%d %H:%M:%S.%N" >>"$work/clicks"; x click 1; wait_log ben "effect: " "$i"; sleep 2.5; done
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
threads() { # pid → "tid switches name" per thread
    local t; for t in /proc/"$1"/task/*; do
        echo "${t##*/} $(awk '/^(non)?voluntary_ctxt_switches/ {s += $2} END {print s}' "$t/status") $(tr ' ' _ <"$t/comm")"
    done
}
ticks() { awk '{print $14 + $15}' /proc/"$1"/stat; }
threads "$pid_ben" >"$work/threads0"; t0=$(ticks "$pid_ben")
sleep 60
threads "$pid_ben" >"$work/threads1"; t1=$(ticks "$pid_ben")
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
