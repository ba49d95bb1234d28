#!/usr/bin/env bash
# GPS positions with PROJ's network on (PROJ_NETWORK=ON), at servers on the loopback that never
# answer, answer one byte a second, or close at once: the run waits for the OSTN15 grid no longer
# than TAVROK_NETWORK_TIMEOUT says (5 s unless it is set), then passes the grid's transformation
# over with the reason on the panel and on standard error, and lists the bytes of the same run
# offline; nothing of the wait is left behind (no process, no file in PROJ's user folder); a stop
# signal during the wait ends the run at once. A server that serves a grid has it fetched whole
# into PROJ's user folder, where the next run finds it without the network.
#
# The servers (loopback_server.pl) listen on 127.0.0.1 only, on a port the system chooses, and end
# by themselves after a minute if the test has not stopped them.
source "$(dirname "$0")/lib.sh"

SERVER="$TAVROK_SOURCE/tests/e2e/loopback_server.pl"
grid=uk_os_OSTN15_NTv2_OSGBtoETRS.tif

# Starts a server in the case folder (MODE, and a FILE to serve); sets $server and $port.
start_server() {
    rm -f port port.hits
    perl "$SERVER" "$1" "$CASE_DIR/port" 60 ${2:+"$2"} &
    server=$!
    wait_until 10 "the $1 server never listened" test -s port || return 1
    port=$(cat port)
}
stop_server() {
    kill "$server" 2> /dev/null
    wait "$server" 2> /dev/null
}
# The server has taken a connection: the program tried the network.
connected() { [ -s port.hits ]; }

# A run with PROJ's network on, at the server, with PROJ's user folder of the case's own.
run_networked() {
    PROJ_NETWORK=ON PROJ_NETWORK_ENDPOINT=http://127.0.0.1:$port \
        PROJ_USER_WRITABLE_DIRECTORY=$CASE_DIR/proj-user run_tavrok "$@"
}

gps_records() {
    printf '%s\r\n' N5130.48234,W00007.68414 N5556.91660,W00311.99580 N5004.11600,W00542.96600 \
        N5838.23800,W00304.13400 N6009.18000,W00108.95800 N5237.85400,E00117.84400
}
# What standard error tells of the Helmert transformation, with the OSTN15 grid passed over for
# the reason and in the words given.
helmert_account() {
    printf 'tavrok: WGS84 to OSGB36, 2 m; OSTN15 grid %s: Inverse of OSGB36 to WGS 84 (6), EPSG:1314 (not taken: Inverse of OSGB36 to WGS 84 (9), EPSG:7710, accuracy 1 m: OSTN15 grid %s: %s' "$1" "$1" "$2"
}
expect_row_of() { [ "$(sed -n "$2p" "$1")" = "$3" ] && pass || fail "row $2 of $1: $(sed -n "$2p" "$1")"; }
# PROJ's user folder holds nothing: no fetch's folder or partial file was left.
expect_empty_user_folder() {
    local left
    left=$(ls -A proj-user 2> /dev/null)
    [ -z "$left" ] && pass || fail "PROJ's user folder holds: $left"
}
# The process ids of the program's children, now.
children_of() { pgrep -P "$1" | tr '\n' ' '; }
expect_all_gone() {
    local p
    for p in $1; do gone "$p" && pass || fail "process $p of the run is still there"; done
}

# The run without the network: the listing every networked run must give, byte for byte.
new_case offline
cp "$EXAMPLES/FS-OS.DAT" .
gps_records > gps.txt
TAVROK_DATUM=WGS84 run_tavrok /I gps.txt /O /dev/stdout
expect_status 0
cp out.txt "$TAVROK_SCRATCH/offline.wgs84"
if ! grep -qF "$(helmert_account missing 'hgridshift')" err.txt; then
    echo "SKIP the network cases: PROJ takes another transformation here: $(cat err.txt)"
    finish
fi
TAVROK_DATUM=ETRS89 run_tavrok /I gps.txt /O /dev/stdout
expect_status 0
cp out.txt "$TAVROK_SCRATCH/offline.etrs89"

# Each server, with a bound of 1 s: the same listing as offline, the reason on standard error (the
# results go to standard output) and on the batch screen's row 10, the server reached, nothing left.
for mode in silent trickle close; do
    new_case "server_that_does_$mode"
    cp "$EXAMPLES/FS-OS.DAT" .
    gps_records > gps.txt
    start_server "$mode" || continue
    if [ "$mode" = close ]; then
        reason=missing
        words="Cannot open http://127.0.0.1:$port/$grid: "
    else
        reason="timed out"
        words="network did not answer in 1 s (TAVROK_NETWORK_TIMEOUT))"
    fi
    TAVROK_NETWORK_TIMEOUT=1 TAVROK_DATUM=WGS84 run_networked /I gps.txt /O /dev/stdout
    expect_status 0
    expect_same_file out.txt "$TAVROK_SCRATCH/offline.wgs84"
    expect_contains err.txt "$(helmert_account "$reason" "$words")"
    [ "$(wc -l < err.txt)" -eq 1 ] && pass || fail "standard error holds: $(cat err.txt)"
    connected && pass || fail "the program never reached the $mode server"
    TAVROK_NETWORK_TIMEOUT=1 TAVROK_DATUM=WGS84 run_networked /I gps.txt /O net.res
    expect_status 0
    expect_same_file NET.RES "$TAVROK_SCRATCH/offline.wgs84"
    expect_row_of out.txt 10 "                WGS84 to OSGB36, 2 m; OSTN15 grid $reason:"
    expect_row_of out.txt 11 "                Inverse of OSGB36 to WGS 84 (6), EPSG:1314"
    TAVROK_NETWORK_TIMEOUT=1 TAVROK_DATUM=ETRS89 run_networked /I gps.txt /O /dev/stdout
    expect_status 0
    expect_same_file out.txt "$TAVROK_SCRATCH/offline.etrs89"
    expect_contains err.txt "tavrok: ETRS89 to OSGB36, 3 m; OSTN15 grid $reason: "
    expect_empty_user_folder
    stop_server
done

# Without TAVROK_NETWORK_TIMEOUT the bound is 5 s; the fetch's process is gone once the run is.
new_case the_bound_is_5_s_unless_set
cp "$EXAMPLES/FS-OS.DAT" .
gps_records > gps.txt
if start_server silent; then
    PROJ_NETWORK=ON PROJ_NETWORK_ENDPOINT=http://127.0.0.1:$port \
        PROJ_USER_WRITABLE_DIRECTORY=$CASE_DIR/proj-user TAVROK_DATUM=WGS84 \
        start_bounded "$TAVROK_BIN" /I gps.txt /O /dev/stdout < /dev/null > out.txt 2> err.txt
    wait_until 10 "the run never reached the server" connected
    children=$(children_of "$pid")
    [ -n "$children" ] && pass || fail "the run fetches in no process of its own"
    end_bounded
    expect_status 0
    expect_file_text err.txt '%s\n' \
        "$(helmert_account "timed out" "network did not answer in 5 s (TAVROK_NETWORK_TIMEOUT))")"
    expect_same_file out.txt "$TAVROK_SCRATCH/offline.wgs84"
    expect_all_gone "$children"
    expect_empty_user_folder
    stop_server
fi

# SIGTERM while the run waits (with a bound of a minute) ends it at once, by the signal, before
# any file is made, with the fetch's process and folder gone; in a terminal the same for Ctrl+C.
new_case a_stop_signal_ends_the_wait
cp "$EXAMPLES/FS-OS.DAT" .
gps_records > gps.txt
if start_server silent; then
    PROJ_NETWORK=ON PROJ_NETWORK_ENDPOINT=http://127.0.0.1:$port \
        PROJ_USER_WRITABLE_DIRECTORY=$CASE_DIR/proj-user TAVROK_NETWORK_TIMEOUT=60 \
        TAVROK_DATUM=WGS84 start_bounded "$TAVROK_BIN" /I gps.txt /O net.res \
        < /dev/null > out.txt 2> err.txt
    if [ -n "$pid" ] && wait_until 10 "the run never reached the server" connected &&
        wait_until 10 "the run never slept in its wait" asleep "$pid"; then
        children=$(children_of "$pid")
        kill -TERM "$pid"
        expect_end_within 10 "the run still waited 10 s after SIGTERM"
        end_bounded
        expect_status 143
        expect_all_gone "$children"
        expect_no_file NET.RES
        expect_empty_user_folder
    else
        [ -n "$pid" ] && kill -KILL "$pid"
        end_bounded
    fi
    rm -f port.hits
    export PROJ_NETWORK=ON PROJ_NETWORK_ENDPOINT=http://127.0.0.1:$port
    export PROJ_USER_WRITABLE_DIRECTORY=$CASE_DIR/proj-user TAVROK_NETWORK_TIMEOUT=60
    export TAVROK_DATUM=WGS84
    # Ctrl+C before the screen is the program's reaches the pane's shell too, which would end
    # with the run before it notes the status; a trap of its own keeps it going.
    start_line_in_tmux "trap : INT; TERM=xterm-256color $(bounded_command) $TAVROK_BIN"
    unset PROJ_NETWORK PROJ_NETWORK_ENDPOINT PROJ_USER_WRITABLE_DIRECTORY TAVROK_NETWORK_TIMEOUT
    unset TAVROK_DATUM
    if wait_until 10 "the typed run never reached the server" connected; then
        children=$(children_of "$(program_pid)")
        keys C-c
        wait_exit
        expect_status 130
        expect_terminal_restored
        expect_all_gone "$children"
    fi
    expect_empty_user_folder
    stop_server
fi

# The typed run's panel tells it on its rows 11 and 12.
new_case the_entry_panel_tells_it
cp "$EXAMPLES/FS-OS.DAT" .
if start_server trickle; then
    export PROJ_NETWORK=ON PROJ_NETWORK_ENDPOINT=http://127.0.0.1:$port
    export PROJ_USER_WRITABLE_DIRECTORY=$CASE_DIR/proj-user TAVROK_NETWORK_TIMEOUT=1
    export TAVROK_DATUM=WGS84
    start_in_tmux
    unset PROJ_NETWORK PROJ_NETWORK_ENDPOINT PROJ_USER_WRITABLE_DIRECTORY TAVROK_NETWORK_TIMEOUT
    unset TAVROK_DATUM
    wait_for "Enter Latitude"
    capture
    expect_row 11 "              ║ WGS84 to OSGB36, 2 m; OSTN15 grid timed out:   ║"
    expect_row 12 "              ║ Inverse of OSGB36 to WGS 84 (6), EPSG:1314     ║"
    keys C-c  # at the prompt: *Break*
    answer_report
    wait_exit
    expect_status 1
    expect_terminal_restored
    stop_server
fi

# A server that has the grid: it is fetched whole into PROJ's user folder (here a file that is no
# grid, which PROJ then finds unreadable), and the next run takes it from there without the network.
new_case a_grid_served_is_fetched_whole
cp "$EXAMPLES/FS-OS.DAT" .
gps_records > gps.txt
printf 'II*\0this is no grid\n%.0s' {1..200} > served.tif
if start_server file "$CASE_DIR/served.tif"; then
    TAVROK_DATUM=WGS84 run_networked /I gps.txt /O /dev/stdout
    expect_status 0
    expect_contains err.txt "$(helmert_account unreadable '')"
    expect_same_file out.txt "$TAVROK_SCRATCH/offline.wgs84"
    expect_same_file "proj-user/$grid" served.tif
    left=$(ls -A proj-user)
    [ "$left" = "$grid" ] && pass || fail "PROJ's user folder holds: $left"
    stop_server
fi
if start_server silent; then
    TAVROK_DATUM=WGS84 run_networked /I gps.txt /O /dev/stdout
    expect_status 0
    expect_contains err.txt "$(helmert_account unreadable '')"
    connected && fail "the run went to the network for a grid it has" || pass
    stop_server
fi

finish
