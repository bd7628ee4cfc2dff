#!/usr/bin/env bash
# One Tovira at a time, with the real program under a real X server: a second start brings the
# running program's window to the front (above the window that covered it) and ends with status 0 without a window of its own; after the first program crashed, leaving its
# socket file behind, the next start runs and answers later starts in turn.
set -euo pipefail
bin_dir=$1
source "$(dirname "$0")/desktop_session.sh"

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
    [[ -n "${xvfb_pid:-}" ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

private_profile
no_backend_env
unset TOVIRA_APP_LIBRARY
start_xvfb

fail() { echo "FAIL: $*"; for log in "$work"/*.log; do echo "--- $log"; cat "$log"; done; exit 1; }

# Waits up to 20 s for a command to succeed.
wait_for() {
    for _ in $(seq 400); do "$@" && return 0; sleep 0.05; done
    return 1
}
# The program's windows: its 400 x 600 login window, by id.
program_windows() { xwininfo -root -children 2>/dev/null | grep -E ' 400x600\+' | awk '{print $1}' || true; }
one_window() { [[ $(program_windows | wc -l) -eq 1 ]]; }
# xwininfo lists the root's children from the top of the stack down: is $1 above $2?
stack_position() { xwininfo -root -children 2>/dev/null | grep -nE "^ +$1 " | cut -d: -f1; }
is_above() {
    local a b
    a=$(stack_position "$1")
    b=$(stack_position "$2")
    [[ -n "$a" && -n "$b" && $a -lt $b ]]
}

start_first() {
    "$bin_dir/tovira" >"$work/$1.log" 2>&1 &
    pids+=($!)
    first_pid=$!
    wait_for one_window || fail "$1 shows no window"
    window=$(program_windows)
    wait_for bash -c "xwininfo -id $window | grep -q 'Map State: IsViewable'" || fail "$1's window is not shown"
}

# Starts the program again: it must end with status 0 and bring `window` to the front.
start_second() {
    # Another window covers the program's. (The keyboard focus is not checked: without a window
    # manager the X server ignores a focus request stamped earlier than the last focus change.)
    xmessage -geometry 800x800+0+0 "covering the mail window" >"$work/cover.log" 2>&1 &
    local cover_pid=$!
    pids+=($cover_pid)
    local cover=""
    wait_for bash -c "xwininfo -root -children | grep -q xmessage" || fail "no covering window"
    cover=$(xwininfo -root -children | grep xmessage | head -n1 | awk '{print $1}')
    wait_for is_above "$cover" "$window" || fail "the covering window is not above the program's"

    set +e
    timeout 30 "$bin_dir/tovira" >"$work/$1.log" 2>&1
    local status=$?
    set -e
    [[ $status -eq 0 ]] || fail "$1 ended with status $status"
    wait_for is_above "$window" "$cover" || fail "$1 did not bring the window above the covering one"
    one_window || fail "$1 opened a window of its own"
    kill -0 "$first_pid" 2>/dev/null || fail "the running program ended"
    kill "$cover_pid" 2>/dev/null || true
}

# 1. A second start raises the running window and ends.
start_first first
start_second second
echo "ok: a second start brings the running window to the front and ends with status 0"

# 2. The first program crashes: its socket file stays, yet the next start runs and answers in turn.
kill -9 "$first_pid"
wait "$first_pid" 2>/dev/null || true
wait_for bash -c "! xwininfo -root -children | grep -qE ' 400x600\+'" || fail "the crashed program's window stays"
[[ -S "$XDG_RUNTIME_DIR/tovira.socket" ]] || fail "the crashed program left no socket file (the case is not shown)"
start_first after-crash
start_second second-after-crash
echo "ok: after a crash the next start runs, and a later start brings its window to the front"
echo "2 passed, 0 failed"
