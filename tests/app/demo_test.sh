#!/usr/bin/env bash
# Runs scripts/demo as the README shows it, headless (no display: the demo uses xvfb-run), for
# each edition and for edition 1.4 over HTTPS (--https, where the front's log must show the
# posters on one HTTP/2 connection): waits until the sample portal has served the start-up list page and every poster
# on it, closes the main window as a user would (the close button's WM_DELETE_WINDOW message),
# and expects the demo to end with status 0 and the portal stopped.
# Usage: demo_test.sh <source dir> <build dir> <close-window program> <titles per page>
set -uo pipefail
source_dir=$1
build=$2
close_window=$3
titles=$4
scratch=$(mktemp -d)
fail=0
problem() {
    echo "demo test: $*" >&2
    fail=1
}

. "$(dirname "$0")/../support/portal_run.sh"

# The process below ancestor whose executable is path.
descendant_running() {
    local ancestor=$1 path=$2 proc pid up
    for proc in /proc/[0-9]*; do
        [ "$(readlink "$proc/exe" 2>/dev/null)" = "$path" ] || continue
        pid=${proc#/proc/}
        up=$pid
        while [ -n "$up" ] && [ "$up" -gt 1 ]; do
            if [ "$up" = "$ancestor" ]; then
                echo "$pid"
                return 0
            fi
            up=$(awk '{print $4}' "/proc/$up/stat" 2>/dev/null)
        done
    done
    return 1
}

built() { sed -n "s/^$1=//p" "$build/executables.txt"; }
portal_path=$(readlink -f "$(built sample-portal)")

run_edition() {
    local edition=$1 program=$2 log=$scratch/demo-$1.log start port demo kestrel portal status
    shift 2
    local program_path
    program_path=$(readlink -f "$(built "$program")")
    start=$SECONDS
    port=$(free_port) || { problem "no free port"; return; }
    # A user's own settings file must not change what the demo talks to.
    mkdir -p "$scratch/config-$edition"
    local args=("$@")
    [ "$edition" = 1.3 ] && args=(--edition 1.3)
    (cd "$source_dir" &&
        exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
            XDG_CONFIG_HOME="$scratch/config-$edition" KESTREL_BUILD_DIR="$build" \
            KESTREL_DEMO_PORT="$port" scripts/demo "${args[@]}") >"$log" 2>&1 &
    demo=$!

    local posters
    posters=$(wait_for_start_page "$log" "$demo" "$titles" 3000) ||
        problem "$program: the portal saw no list page"
    [ "$posters" -ge "$titles" ] || problem "$program: the portal saw $posters of $titles posters"

    if [ "${args[0]:-}" = --https ]; then
        # The front logs a request once it has been answered.
        local connections
        for _ in $(seq 1 100); do
            [ "$(grep -c '^front: connection .* /poster/' "$log")" -ge "$titles" ] && break
            sleep 0.1
        done
        connections=$(sed -n 's/^front: connection \([0-9]*\) h2 .* \/poster\/.*/\1/p' "$log" |
            sort -u | wc -l)
        [ "$connections" = 1 ] ||
            problem "$program --https: the front logged the posters on $connections HTTP/2 connections"
    fi
    kestrel=$(descendant_running "$demo" "$program_path")
    portal=$(descendant_running "$demo" "$portal_path")
    [ -n "$portal" ] || problem "$program: no sample portal under the demo"
    if [ -n "$kestrel" ]; then
        # The program's display is the one xvfb-run made for it.
        local display xauthority closed=0
        display=$(tr '\0' '\n' <"/proc/$kestrel/environ" | sed -n 's/^DISPLAY=//p')
        xauthority=$(tr '\0' '\n' <"/proc/$kestrel/environ" | sed -n 's/^XAUTHORITY=//p')
        for _ in $(seq 1 100); do
            if DISPLAY=$display XAUTHORITY=$xauthority "$close_window" "$kestrel"; then
                closed=1
                break
            fi
            sleep 0.1
        done
        [ "$closed" = 1 ] || problem "$program: no window of the program to close"
    else
        problem "$program: the program is not running under the demo"
    fi

    status=timeout
    for _ in $(seq 1 600); do
        if ! kill -0 "$demo" 2>/dev/null; then
            wait "$demo"
            status=$?
            break
        fi
        sleep 0.1
    done
    if [ "$status" = timeout ]; then
        problem "$program: the demo did not end after the window was closed"
        kill "$demo" 2>/dev/null
        wait "$demo" 2>/dev/null
    elif [ "$status" != 0 ]; then
        problem "$program: the demo ended with status $status"
    fi
    if [ -n "$portal" ] && kill -0 "$portal" 2>/dev/null; then
        problem "$program: the sample portal still runs"
        kill "$portal" 2>/dev/null
    fi
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && problem "$program: port $port still answers"
    [ "$fail" = 0 ] || tail -n 30 "$log" >&2
    echo "demo test: $program: $((SECONDS - start)) s from start to exit"
}

run_edition 1.4 kestrel
run_edition 1.3 kestrel-1.3
run_edition https kestrel --https
rm -rf "$scratch"
exit $fail
