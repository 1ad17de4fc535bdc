#!/usr/bin/env bash
# tools/measure/stalls.sh BUILD [PICTURE]: the main thread's stalls in two real velmarin apps, as
# their hang watchdogs report them ("[perf] HANG" lines, from VELMARIN_HANG_MS, 50 ms unless set).
# Pairs Ada and Ben through their onboarding windows (launch and every step change), opens Ada's
# notch and each page the first time, sends emojis, a whisper, a mood and a photo picked in the
# file dialog (PICTURE, by default a 6000 × 4000 JPEG made here), then quits Ben and starts him
# again on his profile (the key read and the kept photos at launch). Prints each phase's reports.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=tools/measure/lib.sh
source "$here/lib.sh"
export VELMARIN_HANG_MS=${VELMARIN_HANG_MS:-50}
measure_setup "${1:?build folder}" 2
# Fontconfig's caches of their own, made here: the system's are rewritten by whichever process
# last found them stale, and one under a moved clock (libfaketime also moves the times stat()
# reads) leaves them stale for every other, so each app's first font use would rescan every font
# file (200–500 ms) or not, depending on who ran last. With these, every run starts alike.
sed 's|<cachedir[^>]*>[^<]*</cachedir>||' /etc/fonts/fonts.conf |
    sed "s|</fontconfig>|<cachedir>$work/fontconfig</cachedir></fontconfig>|" >"$work/fonts.conf"
export FONTCONFIG_FILE="$work/fonts.conf"
fc-cache >/dev/null
picture=${2:-}
if [ -z "$picture" ]; then
    picture="$work/picture.jpg"
    python3 - "$picture" <<'PY'
import sys, subprocess
# A noisy 6000 × 4000 picture (noise keeps the JPEG large, as a camera's is).
subprocess.run(["convert", "-size", "6000x4000", "xc:", "+noise", "Random", "-blur", "0x2",
                "-quality", "92", sys.argv[1]], check=True)
PY
fi
phase() { echo "$1 $(apps_date '+%Y-%m-%d %H:%M:%S.%N')" >>"$work/phases"; }

phase onboarding
pair_ada_ben

phase pages
x mousemove --screen 0 960 12; wait_log ada "[perf] notch open"
for i in 1 2 3 4 5 6 0; do click 0 $(( 744 + 72 * i )) 314; sleep 1; done

phase sends
click 0 $(( 744 + 72 * 3 )) 314; sleep 1 # emojis
for i in 1 2 3 4 5; do click 0 721 130; wait_log ben "effect: " "$i"; sleep 1; done
click 0 $(( 744 + 72 * 2 )) 314; sleep 1 # a whisper
click 0 910 224; x type "home soon"; x key Return; wait_log ada "tap: note"; sleep 2
click 0 $(( 744 + 72 * 4 )) 314; sleep 1 # a mood
click 0 720 120; wait_log ada "tap: mood"; sleep 2
click 0 $(( 744 + 72 * 5 )) 314; sleep 1 # a photo, picked in the file dialog
click 0 990 204
# Wherever the chooser opens (its size is the one last given it), the pointer over it and its
# path typed into its name field, which has the focus.
for _ in $(seq 100); do
    geo=$(DISPLAY=$server.0 xdotool search --screen 0 --onlyvisible --name '^Choose a photo for your love$' getwindowgeometry 2>/dev/null || true)
    [ -n "$geo" ] && break; sleep 0.1; done
read -r dx dy < <(sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p' <<<"$geo")
read -r dw dh < <(sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p' <<<"$geo")
x mousemove --screen 0 $((dx + dw / 2)) $((dy + dh / 2)); sleep 1
x type "$picture"; x key Return
wait_log ada "photo uploaded in" 1 60; wait_log ben "photo downloaded" 1 60; sleep 2
x mousemove --screen 0 960 800; wait_log ada "[perf] notch close"; sleep 2

phase relaunch
kill "$pid_ben"; wait "$pid_ben" 2>/dev/null || true
start_app ben 1; wait_log ben "started: paired" 2 60; sleep 5
phase end

python3 - "$work" <<'PY'
import sys, datetime
work = sys.argv[1]
def stamp(text):
    return datetime.datetime.strptime(text[:26], "%Y-%m-%d %H:%M:%S.%f")
phases = [(l.split(" ", 1)[0], stamp(l.split(" ", 1)[1])) for l in open(f"{work}/phases").read().splitlines()]
def phase_of(t):
    name = "before"
    for p, at in phases:
        if t >= at:
            name = p
    return name
for who in ("ada", "ben"):
    for l in open(f"{work}/{who}/state/Velmarin/logs/velmarin.log", encoding="utf-8"):
        if "[perf] HANG" in l:
            print(f"{phase_of(stamp(l[:23] + '000'))} {who}: {l[24:].strip()}")
counts = {}
for who in ("ada", "ben"):
    for l in open(f"{work}/{who}/state/Velmarin/logs/velmarin.log", encoding="utf-8"):
        if "[perf] HANG" in l:
            ms = int(l.split("blocked ")[1].split(" ms")[0])
            counts.setdefault(phase_of(stamp(l[:23] + '000')), []).append(ms)
for p, _ in phases[:-1]:
    ms = sorted(counts.get(p, []))
    print(f"{p}: {len(ms)} stalls" + (f", {min(ms)}–{max(ms)} ms: {ms}" if ms else ""))
PY
