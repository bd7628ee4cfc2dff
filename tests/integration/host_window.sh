#!/usr/bin/env bash
# The real program under a real X server: with a signed-out profile it shows the login route in a
# 400 × 600 frameless window centred on the screen; without its configuration it shows no window,
# says why and exits with status 1.
set -euo pipefail
bin_dir=$1
source "$(dirname "$0")/desktop_session.sh"

work=$(mktemp -d)
cleanup() {
    [[ -n "${app_pid:-}" ]] && end_program "$app_pid"
    [[ -n "${xvfb_pid:-}" ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

private_profile
no_backend_env
start_xvfb

fail() { echo "FAIL: $*"; exit 1; }

# 1. Normal start: a 400x600 window at (760, 240), without decorations.
"$bin_dir/tovira" >"$work/app.log" 2>&1 &
app_pid=$!
window=""
for _ in $(seq 200); do
    window=$(viewable_window '400x600\+760\+240')
    [[ -n "$window" ]] && break
    sleep 0.05
done
[[ -n "$window" ]] || { cat "$work/app.log"; xwininfo -root -tree | head -30; fail "no centred 400x600 window is shown"; }
# Qt marks frameless windows with Motif hints asking for no decorations (third field 0).
xprop -id "$window" _MOTIF_WM_HINTS | grep -qE '= 0x[0-9a-f]+, 0x[0-9a-f]+, 0x0' || { xprop -id "$window" _MOTIF_WM_HINTS; fail "window has decorations"; }
kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=""
echo "ok: login window 400x600 centred and frameless"

# 2. Without .env: no window, the reason printed, status 1.
set +e
TOVIRA_ENV_FILE="$work/missing.env" timeout 20 "$bin_dir/tovira" >"$work/app2.log" 2>&1
status=$?
set -e
[[ $status -eq 1 ]] || { cat "$work/app2.log"; fail "expected exit status 1, got $status"; }
grep -q "configuration asset .env is missing or empty" "$work/app2.log" || fail "reason not printed"
if xwininfo -root -tree | grep -qE ' 400x600\+'; then fail "a window was shown"; fi
echo "ok: missing .env shows no window and exits 1"
echo "2 passed, 0 failed"
