#!/usr/bin/env bash
# `tovira --measure-start`: the real program under a real X server, signed in (a session in a real
# keyring on a private bus) with a stored mailbox in its data folder. It must show the list, print
# the milliseconds from its own start to the first frame with message rows as its last line, and end
# by itself with status 0; the figure must lie within the time the run took.
set -euo pipefail
bin_dir=$1
source "$(dirname "$0")/desktop_session.sh"

work=$(mktemp -d)
cleanup() {
    [[ -n "${xvfb_pid:-}" ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

private_profile
start_xvfb
# No backend answers here: the list shows from the box alone.
no_backend_env

write_session_bus_config

token=$(make_token $(( $(date +%s) + 3600 )) ada@gmail.com)
export token bin_dir work

dbus-run-session --config-file="$work/session.conf" -- bash -euo pipefail -c '
    fail() { echo "FAIL: $*"; exit 1; }
    unlock_keyring
    printf "%s\n" "$token" | "$bin_dir/toviractl" session set >/dev/null

    # 300 stored messages, in the order the backend sends them (newest first), dates over a month.
    for i in $(seq 300 -1 1); do
        printf "{\"_id\":\"6570%020d\",\"subject\":\"Message %d\",\"sender_name\":\"Ann Lee\",\"received_from\":\"ann@example.com\",\"email_preview\":\"Hello %d\",\"received_date\":\"%s\",\"tags\":[\"INBOX\"]}\n" \
            "$i" "$i" "$i" "$(date -u -d "@$(( $(date +%s) - i * 9000 ))" +%Y-%m-%dT%H:%M:%S.000Z)"
    done | "$bin_dir/toviractl" box import >/dev/null

    before=$(date +%s%N)
    set +e
    timeout 120 "$bin_dir/tovira" --measure-start >"$work/out" 2>"$work/err"
    status=$?
    set -e
    took=$(( ($(date +%s%N) - before) / 1000000 ))
    [[ $status -eq 0 ]] || { cat "$work/err"; fail "--measure-start ended with status $status"; }
    last=$(tail -n1 "$work/out")
    [[ "$last" =~ ^[0-9]+$ ]] || { cat "$work/out" "$work/err"; fail "the last line is not a number of milliseconds: \"$last\""; }
    # The kernel counts the start in 10 ms steps.
    (( last > 0 && last <= took + 10 )) || fail "$last ms is not within the run of $took ms"
    echo "ok: --measure-start printed $last ms (the run took $took ms) and ended by itself"
'
echo "1 passed, 0 failed"
