#!/usr/bin/env bash
# tools/measure/splash.sh BUILD [SPLASHES]: the frames at the start of full-screen splashes.
# Two apps paired on two screens of one X server (xcompmgr on each, tools/measure/lib.sh); the
# first switches its emoji page to full-screen splashes and clicks one emoji at a time, spaced
# like real use: some right after the last splash ended, some after the receiving app sat idle
# for 10 to 20 s (when its memory pages are cold). Prints every "[perf] splash" span of the
# receiving app with its worst frame, the number LAGGED, its "[perf] HANG" reports, its resident
# memory before the first splash and after the last, the CPU it, the X server and its screen's
# compositor spent over the splashes, and the load average.
# VELMARIN_MEASURE_ENV="A=1 B=2" adds variables to the apps' environment.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=tools/measure/lib.sh
source "$here/lib.sh"
count=${2:-22}
read -r -a extra <<<"${VELMARIN_MEASURE_ENV:-}"
measure_setup "${1:?build folder}" 2
pair_ada_ben "${extra[@]}"
rss() { awk '/^VmRSS/ {printf "%.1f", $2 / 1024}' /proc/"$pid_ben"/status; }

# Ada's notch open on the emoji page, switched to full screen, the pointer on the first emoji.
x mousemove --screen 0 960 12; wait_log ada "[perf] notch open"
click 0 $(( 744 + 72 * 3 )) 314; sleep 1
click 0 1184 67; sleep 0.5
sleep 12 # the receiving app left alone before the first splash
rss0=$(rss)
a0=$(cpu_ticks "$pid_ben"); x0=$(cpu_ticks "$xpid"); c0=$(cpu_ticks "${cmpids[1]}"); s0=$(date +%s.%N)

# Seconds of rest after each splash ended, cycled; the nine emojis of the first two rows cycled,
# so some splashes draw an emoji for the first time and some one drawn before.
gaps=(0.5 2 12 4 15 1 6 20 3 11)
emojis=("721 130" "801 130" "881 130" "961 130" "1041 130" "1121 130" "1201 130" "721 190" "801 190")
for i in $(seq 0 $(( count - 1 ))); do
    read -r ex ey <<<"${emojis[i % ${#emojis[@]}]}"
    x mousemove --screen 0 "$ex" "$ey" click 1
    wait_log ben "[perf] splash" $(( i + 1 )) 60
    sleep "${gaps[i % ${#gaps[@]}]}"
done
rss1=$(rss)
a1=$(cpu_ticks "$pid_ben"); x1=$(cpu_ticks "$xpid"); c1=$(cpu_ticks "${cmpids[1]}"); s1=$(date +%s.%N)
click 0 1058 67; sleep 0.5 # back to pouring out of the notch

log ben | python3 -c '
import sys, re, statistics
spans = [l[26:].rstrip() for l in sys.stdin if "[perf] splash" in l or "[perf] HANG" in l]
worst = []
for l in spans:
    print("ben: " + l)
    m = re.search(r"worst frame (\d+) ms", l)
    if m and "[perf] splash" in l:
        worst.append(int(m.group(1)))
lagged = sum("[perf] splash" in l and "LAGGED" in l for l in spans)
hangs = sum("[perf] HANG" in l and "animating: splash" in l for l in spans)
if worst:
    print(f"{len(worst)} splashes, {lagged} LAGGED, {hangs} HANG reports during a splash; worst frame median "
          f"{statistics.median(worst):.0f} ms, max {max(worst)} ms")
'
awk -v hz="$(getconf CLK_TCK)" -v s0="$s0" -v s1="$s1" -v a=$((a1 - a0)) -v x=$((x1 - x0)) -v c=$((c1 - c0)) 'BEGIN { s = s1 - s0
    printf "over the splashes (%.0f s): app %.1f %%, X server %.1f %%, its compositor %.1f %% of a core\n", s, 100 * a / hz / s, 100 * x / hz / s, 100 * c / hz / s }'
echo "receiving app resident: ${rss0} MB before the first splash, ${rss1} MB after the last; load $(cut -d' ' -f1-3 /proc/loadavg)"
