# Sourced by the shell tests that run the real program or toviractl: a profile of their own, an X
# server of their own and a private session bus with an unlocked keyring, so that several tests run
# at once and none reaches the desktop it was started from. Every function works inside $work, the
# fresh temporary folder the test made for itself.

# HOME, the XDG folders and the runtime folder inside $work; the caller's display, bus and keyring
# are forgotten.
private_profile() {
    export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
    export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run"
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL QT_QPA_PLATFORM
}

# A .env whose backend is nowhere (port 9 is discard), exported as TOVIRA_ENV_FILE: the program
# signs in, lists and listens to no backend, and never to the dev backend another test may be
# running at the built-in address at that moment (its sign-in events go to every listener).
no_backend_env() {
    printf 'API_URL=http://127.0.0.1:9/api\nWEB_SOCKET_URL=http://127.0.0.1:9\nWEB_SOCKET_EMAIL_URL=http://127.0.0.1:9/email\n' >"$work/no-backend.env"
    export TOVIRA_ENV_FILE="$work/no-backend.env"
}

# An X server on a free display (its pid in xvfb_pid, for the test's clean-up), with DISPLAY set to
# it and Qt Quick drawing in software. The display is named here, spread by the shell's pid, rather
# than picked by the server (-displayfd): a server picking its own display takes no lock, and two
# started side by side by tests running at once could share one, the first to end taking it from the
# other. A named display is locked (/tmp/.X<n>-lock holds the server's pid) and a second server on
# it ends at once; the display is this test's once the server answers and the lock names it.
# The server never resets (-noreset): by default it resets when its last client leaves, and drops
# every connection still being set up then, so a program starting just as the probe (or an earlier
# program) left could not connect at all (seen 2 in 100 starts with tests running side by side).
start_xvfb() {
    local attempt number display
    number=$(( 100 + ($$ * 13) % 800 ))
    for attempt in 1 2 3 4 5 6 7 8; do
        display=":$number"
        Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp -noreset 2>>"$work/xvfb.log" &
        xvfb_pid=$!
        for _ in $(seq 200); do
            kill -0 "$xvfb_pid" 2>/dev/null || break
            if xdpyinfo -display "$display" >/dev/null 2>&1; then
                if kill -0 "$xvfb_pid" 2>/dev/null &&
                    [[ "$(tr -d ' \n' <"/tmp/.X${number}-lock" 2>/dev/null)" == "$xvfb_pid" ]]; then
                    export DISPLAY="$display"
                    export QT_QUICK_BACKEND=software
                    return 0
                fi
                break
            fi
            sleep 0.05
        done
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        echo "no X server of this test's own on display '$display' (attempt $attempt)" >>"$work/xvfb.log"
        number=$(( 100 + (number - 100 + 97) % 800 ))
    done
    echo "no X server could be started" >&2
    return 1
}

# The id of a shown (mapped and viewable) window whose geometry matches the pattern ("400x600\+"),
# or nothing. The program makes its window before it shows it, so a window that merely exists is not
# yet one the user sees.
viewable_window() {
    local id
    for id in $(xwininfo -root -tree 2>/dev/null | grep -E "$1" | awk '{print $1}'); do
        if xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable"; then
            echo "$id"
            return 0
        fi
    done
    return 0
}

# Ends a program the test started: asks it to end, and kills it when it has not ended within 3 s. A
# program that hangs at its start may not answer the request, and left running it would keep a
# processor busy for the rest of the run.
end_program() {
    local pid=$1
    kill "$pid" 2>/dev/null || return 0
    for _ in $(seq 30); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
}

# $work/session.conf: a session bus that activates nothing on its own, so a Secret Service exists
# only when the test starts one. Run the test's part under it with
#   dbus-run-session --config-file="$work/session.conf" -- bash -c '...'
write_session_bus_config() {
    cat >"$work/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work/run</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
}

# On the private bus: gnome-keyring's Secret Service, unlocked, once it owns its name. The daemon
# leaves when the bus goes away. (Exported: the shells that dbus-run-session starts call it.)
unlock_keyring() {
    eval "$(echo -n pass | gnome-keyring-daemon --unlock --components=secrets)"
    for _ in $(seq 50); do
        dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
            string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true" && return 0
        sleep 0.1
    done
}
export -f unlock_keyring

# A session token as the backend mints it: make_token EXPIRY_SECONDS ACCOUNT_ADDRESS. The Google
# tokens inside read "1//refresh-secret" and "ya29.access-secret"; the signature is filler.
b64url() { base64 -w0 | tr '+/' '-_' | tr -d '='; }
make_token() {
    local payload
    payload=$(printf '{"exp":%s,"user":{"first_name":"Ada","last_name":"Lovelace","email_address":"ada@example.com","verified_email":true,"google_information":[{"id":"g1","picture":"p","email":"%s","verified_email":true,"refresh_token":"1//refresh-secret","access_token":"ya29.access-secret"}],"google_emails":null}}' "$1" "$2")
    printf '%s.%s.%s' "$(printf '{"alg":"HS256","typ":"JWT"}' | b64url)" "$(printf '%s' "$payload" | b64url)" "c2lnbmF0dXJl"
}
