# Shared by the measuring scripts (sourced): an X server with one Xvfb screen per app (xcompmgr on
# each), velmarin-cloud on a free loopback port, apps on profiles of their own, and pairing two
# apps through their onboarding windows with the real pointer and keyboard (xdotool).
# After measure_setup BUILD SCREENS: $work (the work folder), $server (":N"), $xpid, $cmpids
# (the compositors by screen), $url, $tz (the apps' zone); start_app NAME SCREEN sets $pid_NAME.

measure_setup() { # build screens
    build=$(realpath "${1:?build folder}")
    local screens=${2:-2} args=() s
    work=$(mktemp -d /tmp/velmarin-measure.XXXXXX)
    echo "work folder: $work"
    pids=()
    trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT
    for s in $(seq 0 $((screens - 1))); do args+=(-screen "$s" 1920x1080x24); done
    # The X server picks its own display number.
    exec 3< <(Xvfb -displayfd 1 -nolisten tcp "${args[@]}" 2>/dev/null & echo "pid $!"; wait)
    read -r _ xpid <&3; pids+=("$xpid")
    local n; read -r n <&3
    server=":$n"
    cmpids=()
    for s in $(seq 0 $((screens - 1))); do xcompmgr -d "$server.$s" >/dev/null 2>&1 & pids+=($!); cmpids+=($!); done

    mkdir -p "$work/cloud"
    exec 4< <("$build/server/velmarin-cloud" --listen 127.0.0.1 --port 0 --data "$work/cloud" 2>"$work/cloud.log" & echo "pid $!"; wait)
    local cpid port; read -r _ cpid <&4; pids+=("$cpid")
    read -r _ _ port <&4
    url="http://127.0.0.1:$port"
    live="ws://127.0.0.1:$port"
    # The apps' local clock reads mid-day whatever the hour of the run (a whole-hour zone picked
    # from the UTC hour), so every run measures the same thing: the pet awake in its day
    # playground, and no midnight within the run.
    local east=$((12 - $(date -u +%-H)))
    if ((east == 0)); then tz=Etc/GMT; elif ((east > 0)); then tz=Etc/GMT-$east; else tz=Etc/GMT+$((-east)); fi
    echo "apps' time zone: $tz"
}

start_app() { # name screen [VAR=value...]: the app on a profile of its own
    local name=$1 screen=$2; shift 2
    local p="$work/$name"; mkdir -p "$p/config" "$p/data" "$p/state"
    env TZ="$tz" DISPLAY="$server.$screen" QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$p/config" XDG_DATA_HOME="$p/data" \
        XDG_STATE_HOME="$p/state" VELMARIN_KEYS=file VELMARIN_CLOUD_URL="$url" VELMARIN_INVITE_URL="$url" \
        VELMARIN_LIVE_URL="$live" "$@" "$build/src/app/velmarin" >>"$p/stdout" 2>>"$p/stderr" &
    pids+=($!); eval "pid_$name=$!"
}
apps_date() { TZ="$tz" date "$@"; } # in the apps' zone, so stamps compare with their log lines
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

# The onboarding windows (760 × 480; where they open is up to the app, with no window manager).
origin() { # screen → "x y" of its onboarding window
    local geo; for _ in $(seq 100); do
        geo=$(DISPLAY=$server.$1 xdotool search --screen "$1" --onlyvisible --name '^Welcome to Velmarin$' getwindowgeometry 2>/dev/null || true)
        [ -n "$geo" ] && break; sleep 0.1; done
    sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p' <<<"$geo"
}
wclick() { local ox=ox$1 oy=oy$1; click "$1" $(( ${!ox} + $2 )) $(( ${!oy} + $3 )); } # in the window

allow() { # screen name: the app's "Allow notifications" question (Allow is the right-hand button)
    local geo; for _ in $(seq 100); do
        geo=$(DISPLAY=$server.$1 xdotool search --screen "$1" --onlyvisible --name '^Velmarin$' getwindowgeometry 2>/dev/null || true)
        [ -n "$geo" ] && break; sleep 0.1; done
    local pos size; pos=$(sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p' <<<"$geo")
    size=$(sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p' <<<"$geo")
    set -- "$1" "$2" $pos $size
    sleep 0.3; click "$1" $(( $3 + $5 - 60 )) $(( $4 + $6 - 27 ))
    wait_log "$2" "onboarding: notifications allowed"
}

# Ada (screen 0) and Ben (screen 1) from their onboarding windows to paired, notches closed.
pair_ada_ben() { # [VAR=value...] for both apps
    start_app ada 0 "$@"; start_app ben 1 "$@"
    wait_log ada "onboarding: started"; wait_log ben "onboarding: started"
    read -r ox0 oy0 <<<"$(origin 0)"; read -r ox1 oy1 <<<"$(origin 1)"
    sleep 1
    wclick 0 690 452; wait_log ada "welcome → name"; settle
    wclick 0 550 286; x type Ada; x key Return; wait_log ada "name → notifications"; settle
    wclick 0 715 452; allow 0 ada; wait_log ada "notifications → invite"; settle
    wclick 0 500 291; x type ben@example.org; wclick 0 658 291; wait_log ada "send invite email took"
    sleep 0.5
    local mail code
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
}

# CPU ticks (user + system) of a process.
cpu_ticks() { awk '{print $14 + $15}' /proc/"$1"/stat; }
# CPU time in nanoseconds of a process's threads (the scheduler's own count: a tick is 10 ms, too
# coarse for a state that costs a few ms a second; a thread that ends meanwhile drops out).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%.0f\n", s}'; }
# The context switches of each thread of a process: "tid switches name" a line.
thread_switches() {
    local t; for t in /proc/"$1"/task/*; do
        echo "${t##*/} $(awk '/^(non)?voluntary_ctxt_switches/ {s += $2} END {print s}' "$t/status") $(tr ' ' _ <"$t/comm")"
    done
}
