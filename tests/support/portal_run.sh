# Sourced by the shell tests that run the sample portal as a program.

# A loopback port that nothing listens on, so that a test's portal never meets another test's
# (or a helper's) on a fixed port.
free_port() {
    # Below the range the kernel hands out to outgoing connections: a port that nobody listens
    # on may still be the local end of one of the suite's own connections, and the portal could
    # then not listen on it.
    local p low=32768
    if [ -r /proc/sys/net/ipv4/ip_local_port_range ]; then
        read -r low _ </proc/sys/net/ipv4/ip_local_port_range
    fi
    [ "$low" -gt 11024 ] || low=32768
    for _ in $(seq 1 200); do
        p=$((10000 + RANDOM % (low - 10000)))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
            echo "$p"
            return 0
        fi
    done
    return 1
}

# wait_for_start_page LOG PID TITLES: waits (up to TIMEOUT tenths of a second, default 600)
# until the portal's request log LOG (--log-requests) shows the start-up list page's posters,
# TITLES of them, or process PID has ended; prints how many posters it saw. Fails when the log
# shows no list page.
wait_for_start_page() {
    local log=$1 pid=$2 titles=$3 tenths=${4:-600} posters=0
    for _ in $(seq 1 "$tenths"); do
        posters=$(grep -c '^GET /poster/' "$log")
        [ "$posters" -ge "$titles" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "$posters"
    grep -q '^GET /dianshi/list.php' "$log"
}
