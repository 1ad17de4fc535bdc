#!/usr/bin/env bash
# tools/measure/day.sh BUILD [--short] [--openings N] [--emojis N] [--photos N] [--keep]:
# a day of use of two real velmarin apps, for their memory and their main-thread stalls.
# Xvfb with two screens (xcompmgr on each), velmarin-cloud on a free loopback port, two apps
# paired through their onboarding windows (tools/measure/lib.sh). Then:
#   1. resident memory of both apps once the first minute after pairing has passed;
#   2. the day, the two apps taking turns, all through the real controls (xdotool): notch
#      openings (the pointer on the notch, a page or two, away again; every tab many times),
#      emojis clicked on the Emoji page (pouring and splashing), photos picked in the Photo
#      page's file dialog by typing a path (JPEGs of a few MB, some over 4096 px a side), a few
#      whispers and moods (defaults: 200 openings, 100 emojis, 20 photos; --short: 20, 10, 2);
#   3. resident memory at the end and after a short settle, and every "[perf] HANG" report of
#      both apps (the watchdog reports from VELMARIN_HANG_MS, 50 by default here, when the build
#      knows that knob; otherwise from its own default).
# Also RSS after the first 20 openings ("warm": every page seen on both apps, a photo each, both
# emoji modes), to tell what the first use of each page costs once from what grows with use.
# --heaptrack attaches heaptrack to both apps once the first minute has passed and kills them at
# the end: what the day allocated and still holds, by call stack (heaptrack_print FILE); the
# memory figures of such a run include heaptrack's own.
# Prints the figures with the load average; the logs stay in the work folder it names.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=tools/measure/lib.sh
source "$here/lib.sh"

build_arg=${1:?build folder}; shift
heaptrack=0 openings=200 emojis=100 photos=20 whispers=6 moods=6 settle_s=30
while (($#)); do
    case $1 in
    --short) openings=20 emojis=10 photos=2 whispers=2 moods=2 settle_s=10 ;;
    --openings) openings=$2; shift ;;
    --emojis) emojis=$2; shift ;;
    --photos) photos=$2; shift ;;
    --heaptrack) heaptrack=1 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
hang_ms=${VELMARIN_HANG_MS:-50}
read -r -a extra <<<"${VELMARIN_MEASURE_ENV:-}"

measure_setup "$build_arg" 2
started=$(date +%s)

# The pictures, made before the apps start (not while measuring): noise over a gradient, so a
# JPEG of a few MB; sizes vary, two are larger than 4096 px a side.
mkdir -p "$work/pictures"
made=() tracers=()
sizes=(1600x1200 2400x1800 3024x4032 4000x3000 1080x1920 5000x3750 2048x2048 6000x4000)
for i in "${!sizes[@]}"; do
    w=${sizes[$i]%x*} h=${sizes[$i]#*x}
    # The largest from noise at half the size (a few MB rather than twenty).
    f=$(( w > 4096 || h > 4096 ? 2 : 1 ))
    convert -size "$(( w / f ))x$(( h / f ))" "gradient:hsb(${i}0,70%,80%)-hsb(2${i}0,60%,40%)" -attenuate 0.4 \
        +noise Gaussian -resize "${w}x${h}!" -quality 90 "$work/pictures/photo-$i.jpg" &
    made+=($!)
done
for p in "${made[@]}"; do wait "$p"; done
echo "pictures: $(cd "$work/pictures" && for f in *.jpg; do
    printf '%s %s %s KB; ' "$f" "$(identify -format '%wx%h' "$f")" $(( $(stat -c %s "$f") / 1024 )); done)"

pair_ada_ben "VELMARIN_HANG_MS=$hang_ms" "${extra[@]}"
paired=$(date +%s)
if grep -qa VELMARIN_HANG_MS "$build/src/app/velmarin"; then
    echo "hang watchdog reports from $hang_ms ms (VELMARIN_HANG_MS)"
else
    echo "hang watchdog: this build has no VELMARIN_HANG_MS; it reports from its default (250 ms)"
fi

rss() { # pid → "VmRSS anon file shmem" in kB
    awk '/^VmRSS/ {r = $2} /^RssAnon/ {a = $2} /^RssFile/ {f = $2} /^RssShmem/ {s = $2} END {print r, a, f, s}' /proc/"$1"/status
}
load() { cut -d' ' -f1-3 /proc/loadavg; }
heap() { # pid → resident kB of the main heap (glibc's brk heap; thread arenas are anonymous maps)
    awk '/^[0-9a-f]+-[0-9a-f]+ / {h = ($6 == "[heap]")} /^Rss:/ && h {r += $2} END {print r + 0}' /proc/"$1"/smaps
}
snapshot() { # title: both apps' memory, kept as $work/rss-TITLE
    {
        echo "ada $(rss "$pid_ada") $(heap "$pid_ada")"
        echo "ben $(rss "$pid_ben") $(heap "$pid_ben")"
    } >"$work/rss-$1"
    awk -v t="$1" -v l="$(load)" '{printf "%-12s %s %6.1f MB (anon %.1f of which heap %.1f, file %.1f, shmem %.1f); load %s\n",
        t, $1, $2 / 1024, $3 / 1024, $6 / 1024, $4 / 1024, $5 / 1024, l}' "$work/rss-$1"
}

# 1. The first minute after pairing, left alone.
sleep $(( 60 - ($(date +%s) - paired) > 0 ? 60 - ($(date +%s) - paired) : 0 ))
snapshot first-minute
if ((heaptrack)); then
    for who in ada ben; do
        p=pid_$who
        (cd "$work" && exec heaptrack -p "${!p}") >"$work/heaptrack-$who.out" 2>&1 &
        tracers+=($!)
    done
    sleep 10
fi
hangs_before=$(( $(log ada | grep -cF "[perf] HANG" || true) + $(log ben | grep -cF "[perf] HANG" || true) ))

# 2. The day. Opening i belongs to ada (screen 0) when i is even, to ben (screen 1) when odd.
names=(ada ben) stuck=0
mode=(pour pour)          # each app's emoji mode
declare -A done_=([emoji]=0 [photo]=0 [note]=0 [mood]=0)
count() { log "$1" | grep -cF -- "$2" || true; }
trace() { echo "$(apps_date '+%H:%M:%S.%N' | cut -c1-12) $*" >>"$work/trace"; } # what the script did, when
tab() { # screen index (the one shown already: nothing)
    [ "$2" = "$shown" ] && return; shown=$2
    trace "tab $2"; click "$1" $(( 744 + 72 * $2 )) 314; sleep 0.4
} # screen index: home stats note emoji mood photo pet
due() { # var total i: how many of `total` (each app half) fall on opening i, spread evenly over the app's openings
    local j=$(( $3 / 2 )) n=$(( (openings + 1 - $3 % 2) / 2 )) t=$(( ($2 + 1 - $3 % 2) / 2 ))
    printf -v "$1" %d $(( (j + 1) * t / n - j * t / n ))
}
send_emojis() { # screen name k
    local s=$1 name=$2 k=$3 want cells n
    # Five in one mode, then five in the other.
    want=$(( (done_[emoji] / 5) % 2 == 0 ? 0 : 1 ))
    if [ "${mode[$s]}" != "$([ "$want" = 0 ] && echo pour || echo splash)" ]; then
        if [ "$want" = 0 ]; then click "$s" 1058 67; mode[$s]=pour; else click "$s" 1184 67; mode[$s]=splash; fi
        sleep 0.4
    fi
    for _ in $(seq "$k"); do
        n=$(count "$name" "tap: emoji")
        cells=$(( done_[emoji] % 14 ))
        click "$s" $(( 721 + 80 * (cells % 7) )) $(( 130 + 60 * (cells / 7) ))
        wait_log "$name" "tap: emoji" $(( n + 1 )) 10
        done_[emoji]=$(( done_[emoji] + 1 ))
        sleep 0.5
    done
}
send_photo() { # screen name
    local s=$1 name=$2 n geo file
    n=$(( $(count "$name" "photo uploaded in") + $(count "$name" "photo upload FAILED") ))
    file="$work/pictures/photo-$(( done_[photo] % ${#sizes[@]} )).jpg"
    click "$s" "$photo_x" "$photo_y"
    for _ in $(seq 100); do
        geo=$(DISPLAY=$server.$s xdotool search --screen "$s" --onlyvisible --name '^Choose a photo for your love$' 2>/dev/null | head -1 || true)
        [ -n "$geo" ] && break; sleep 0.1
    done
    [ -n "$geo" ] || { echo "no file dialog on screen $s" >&2; return 1; }
    # The path typed into the name field; again (at most three times) while the dialog stays.
    for _ in 1 2 3; do
        sleep 0.5
        DISPLAY=$server.$s xdotool windowfocus --sync "$geo" 2>/dev/null || true
        x key ctrl+a; x type --delay 2 "$file"; x key Return
        sleep 3
        DISPLAY=$server.$s xdotool search --screen "$s" --onlyvisible --name '^Choose a photo for your love$' \
            >/dev/null 2>&1 || break
        trace "the file dialog is still there: typing the path again"
    done
    wait_log "$name" "photo upload" $(( n + 1 )) 60
    done_[photo]=$(( done_[photo] + 1 ))
}
send_whisper() { # screen name
    local n; n=$(count "$2" "tap: note")
    click "$1" "$note_x" "$note_y"; sleep 0.2
    x type "thinking of you $(( done_[note] + 1 ))"; x key Return
    wait_log "$2" "tap: note" $(( n + 1 )) 10
    done_[note]=$(( done_[note] + 1 ))
}
send_mood() { # screen name
    local n i=$(( done_[mood] % 21 )); n=$(count "$2" "tap: mood")
    click "$1" $(( mood_x + mood_dx * (i % 7) )) $(( mood_y + mood_dy * (i / 7) ))
    wait_log "$2" "tap: mood" $(( n + 1 )) 10
    done_[mood]=$(( done_[mood] + 1 ))
}
# Where the controls are on the open notch (the pages share one frame on every screen).
photo_x=990 photo_y=199  # the Photo page's "Choose Photo…" (later "Send New Photo…", a little higher)
note_x=910 note_y=224    # the Whispers page's field
mood_x=720 mood_y=115 mood_dx=80 mood_dy=60 # the Mood page's first cell and the grid's steps

for i in $(seq 0 $(( openings - 1 ))); do
    s=$(( i % 2 )); name=${names[$s]}
    n=$(count "$name" "[perf] notch open")
    trace "opening $i on $name"
    x mousemove --screen "$s" 960 12
    wait_log "$name" "[perf] notch open" $(( n + 1 )) 20
    closes=$(count "$name" "[perf] notch close") shown=
    tab "$s" $(( i % 7 ))
    due e "$emojis" "$i"; due p "$photos" "$i"; due w "$whispers" "$i"; due m "$moods" "$i"
    trace "due: $e emojis, $p photos, $w whispers, $m moods"
    if (( w > 0 )); then tab "$s" 2; send_whisper "$s" "$name"; fi
    if (( m > 0 )); then tab "$s" 4; send_mood "$s" "$name"; fi
    if (( e > 0 )); then tab "$s" 3; send_emojis "$s" "$name" "$e"; fi
    if (( e + p + w + m == 0 )); then tab "$s" $(( (3 * i + 2) % 7 )); fi
    # Last: the file dialog takes the pointer's window away, and the notch closes behind it.
    if (( p > 0 )); then tab "$s" 5; send_photo "$s" "$name"; fi
    x mousemove --screen "$s" 960 800
    if ! wait_log "$name" "[perf] notch close" $(( closes + 1 )) 4 2>/dev/null; then
        # Still open: keep a picture of why, then back in and out again.
        import -display "$server.$s" -window root "$work/stuck-$i.png" 2>/dev/null || true
        trace "not closed: stuck-$i.png"; stuck=$(( stuck + 1 ))
        # A text field that took the focus holds the notch open; Tab moves the focus on.
        x key Tab; sleep 1
        count "$name" "[perf] notch close" | grep -qx $(( closes + 1 )) ||
            { x mousemove --screen "$s" 960 12; sleep 1; x mousemove --screen "$s" 960 800; }
        wait_log "$name" "[perf] notch close" $(( closes + 1 )) 20
    fi
    (( i == 19 )) && snapshot warm
    if (( (i + 1) % 20 == 0 )); then
        echo "  $(( i + 1 )) openings, ${done_[emoji]} emojis, ${done_[photo]} photos, ${done_[note]} whispers, ${done_[mood]} moods; $(( $(date +%s) - started )) s; load $(load)"
    fi
done
day_end=$(date +%s)

# 3. The end of the day, then a short settle.
sleep 5
snapshot end
sleep "$settle_s"
snapshot settled
echo "the day: $openings openings, ${done_[emoji]} emojis, ${done_[photo]} photos, ${done_[note]} whispers, ${done_[mood]} moods in $(( day_end - paired - 60 )) s; all in $(( $(date +%s) - started )) s"
for who in ada ben; do
    awk -v who="$who" 'FNR == NR && $1 == who {a = $2} FNR != NR && $1 == who {b = $2}
        END {printf "%s: RSS first minute %.1f MB -> end %.1f MB (%+.1f %%)\n", who, a / 1024, b / 1024, 100 * (b - a) / a}' \
        "$work/rss-first-minute" "$work/rss-settled"
    [ -f "$work/rss-warm" ] && awk -v who="$who" 'FNR == NR && $1 == who {a = $2} FNR != NR && $1 == who {b = $2}
        END {printf "%s: RSS warm (20 openings) %.1f MB -> end %.1f MB (%+.1f %%)\n", who, a / 1024, b / 1024, 100 * (b - a) / a}' \
        "$work/rss-warm" "$work/rss-settled"
done
echo "openings that stayed open once the pointer left (closed by going in and out again): $stuck"
echo "photos on the receiving side: ada $(count ada "photo downloaded") downloaded, ben $(count ben "photo downloaded"); refused: $(( $(count ada "photo was refused") + $(count ben "photo was refused") ))"

if ((heaptrack)); then
    kill "$pid_ada" "$pid_ben"
    for t in "${tracers[@]}"; do wait "$t" || true; done
    echo "heaptrack: $(ls "$work"/heaptrack.*)"
fi

# Every hang report, and how many over 50 and 250 ms (those before the first minute's end came
# while pairing).
echo "hang reports (${hangs_before} while pairing and the first minute):"
for who in ada ben; do log "$who" | grep -F "[perf] HANG" | sed "s/^/  $who: /" || true; done
for who in ada ben; do log "$who"; done | sed -n 's/.*\[perf\] HANG main thread blocked \([0-9]*\) ms.*/\1/p' |
    awk '{n++; if ($1 > 50) a++; if ($1 > 250) b++} END {printf "HANG reports: %d; over 50 ms: %d; over 250 ms: %d\n", n, a, b}'
