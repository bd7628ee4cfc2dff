#!/usr/bin/env bash
# The session token in a real keyring: gnome-keyring's Secret Service on a private session bus.
# (And `toviractl jwt decode`, which, like `session set`, takes the token on standard input only.)
# `toviractl session` writes the entry in one process and reads it back in others; the token is shown
# only with --reveal and is found nowhere on disk in the clear; clearing removes it. Without a Secret
# Service the tool says what is missing, exits 3 and writes nothing anywhere.
set -euo pipefail
bin_dir=$1
toviractl="$bin_dir/toviractl"
source "$(dirname "$0")/desktop_session.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
private_profile
export QT_QPA_PLATFORM=offscreen

write_session_bus_config

now=$(date +%s)
token=$(make_token $((now + 3600)) ada@gmail.com)
expired=$(make_token $((now - 60)) old@gmail.com)
export toviractl token expired

passed=0
fail() { echo "FAIL: $*"; exit 1; }
no_plaintext_on_disk() { # the token may only exist inside the encrypted keyring file
    if grep -rlF -- "$1" "$HOME" "$XDG_RUNTIME_DIR" 2>/dev/null; then fail "the token was written in the clear"; fi
}

# 1. With an unlocked gnome-keyring.
dbus-run-session --config-file="$work/session.conf" -- bash -euo pipefail -c '
    fail() { echo "FAIL: $*"; exit 1; }
    unlock_keyring

    out=$("$toviractl" session show)
    grep -qx "session: none" <<<"$out" || fail "a fresh keyring has a session: $out"
    grep -qx "start route: /login" <<<"$out" || fail "no session must start on /login: $out"

    printf "%s\n" "$token" | "$toviractl" session set | grep -qx "session: stored" || fail "set did not store"

    # Another process reads it back, without showing it.
    out=$("$toviractl" session show)
    grep -qx "account: ada@gmail.com (id g1)" <<<"$out" || fail "show lacks the account: $out"
    grep -qx "start route: /emails" <<<"$out" || fail "a valid session must start on /emails: $out"
    grep -q "expires: .* (valid)" <<<"$out" || fail "show lacks the expiry: $out"
    if grep -qF -- "$token" <<<"$out"; then fail "show printed the token without --reveal"; fi
    if grep -qE "refresh-secret|access-secret" <<<"$out"; then fail "show printed Google tokens"; fi
    "$toviractl" session show --reveal | grep -qxF -- "token: $token" || fail "--reveal does not show the token"

    # The entry is the keyring item the application reads, as the Secret Service holds it.
    [[ "$(secret-tool lookup server Tovira user jwt)" == "$token" ]] || fail "the keyring item differs"

    # "-" names standard input explicitly; an expired token starts on /login.
    printf "%s\n" "$expired" | "$toviractl" session set - >/dev/null
    out=$("$toviractl" session show)
    grep -q "(expired)" <<<"$out" || fail "expired token not reported: $out"
    grep -qx "start route: /login" <<<"$out" || fail "an expired session must start on /login: $out"

    # Not a session token: refused unless forced.
    set +e; echo not-a-token | "$toviractl" session set 2>/dev/null; status=$?; set -e
    [[ $status -eq 2 ]] || fail "an undecodable token was accepted (status $status)"
    echo not-a-token | "$toviractl" session set --force >/dev/null
    "$toviractl" session show | grep -qx "start route: /login" || fail "an undecodable session must start on /login"

    # Never from the command line, where every user sees it in the process list; nor from nothing.
    set +e; "$toviractl" session set "$token" </dev/null >out.txt 2>err.txt; status=$?; set -e
    [[ $status -eq 2 ]] || fail "a token argument was taken (status $status)"
    grep -q "standard input" err.txt || { cat err.txt; fail "the refusal does not say where the token goes"; }
    set +e; "$toviractl" session set </dev/null 2>err.txt; status=$?; set -e
    [[ $status -eq 2 ]] || fail "an empty standard input was taken (status $status)"
    "$toviractl" session show | grep -qx "start route: /login" || fail "a refused set changed the session"
    rm -f out.txt err.txt

    "$toviractl" session clear | grep -qx "session: cleared" || fail "clear failed"
    "$toviractl" session show | grep -qx "session: none" || fail "the entry is still there after clear"
    secret-tool lookup server Tovira user jwt >/dev/null 2>&1 && fail "the keyring still holds the item"
    "$toviractl" session clear >/dev/null || fail "clearing twice must succeed"
    exit 0
' || exit 1
no_plaintext_on_disk "$token"
passed=$((passed + 1)); echo "ok: write, read back in other processes, reveal only on request, clear"

# 2. A session bus without any Secret Service.
dbus-run-session --config-file="$work/session.conf" -- bash -uo pipefail -c '
    fail() { echo "FAIL: $*"; exit 1; }
    printf "%s\n" "$token" | "$toviractl" session set >out.txt 2>err.txt; status=$?
    [[ $status -eq 3 ]] || { cat out.txt err.txt; fail "expected status 3, got $status"; }
    grep -q "Secret Service" err.txt || { cat err.txt; fail "the error does not say what is missing"; }
    grep -q "session: stored" out.txt && fail "claims to have stored the token"
    "$toviractl" session show >/dev/null 2>err.txt; status=$?
    [[ $status -eq 3 ]] || fail "show: expected status 3, got $status"
    rm -f out.txt err.txt
    exit 0
' || exit 1
no_plaintext_on_disk "$token"
passed=$((passed + 1)); echo "ok: no Secret Service: a clear error, status 3, nothing written"

# 3. No session bus at all.
set +e
printf "%s\n" "$token" | "$toviractl" session set >/dev/null 2>"$work/err.txt"; status=$?
set -e
[[ $status -eq 3 ]] || { cat "$work/err.txt"; fail "no bus: expected status 3, got $status"; }
grep -q "Secret Service" "$work/err.txt" || { cat "$work/err.txt"; fail "no bus: the error does not say what is missing"; }
no_plaintext_on_disk "$token"
passed=$((passed + 1)); echo "ok: no session bus: a clear error, status 3, nothing written"

# 4. jwt decode reads the token from standard input only, and hides the Google tokens.
out=$(printf "%s\n" "$token" | "$toviractl" jwt decode) || fail "jwt decode failed"
grep -q '"email_address": "ada@example.com"' <<<"$out" || fail "jwt decode lacks the user: $out"
grep -qx "decodes: yes" <<<"$out" || fail "jwt decode does not say it decodes: $out"
if grep -qE "refresh-secret|access-secret" <<<"$out"; then fail "jwt decode printed Google tokens"; fi
printf "%s\n" "$token" | "$toviractl" jwt decode - --reveal | grep -q "refresh-secret" || fail "--reveal hides the Google tokens"
set +e
"$toviractl" jwt decode "$token" </dev/null >/dev/null 2>"$work/err.txt"; status=$?
set -e
[[ $status -eq 2 ]] || fail "jwt decode took a token argument (status $status)"
grep -q "standard input" "$work/err.txt" || { cat "$work/err.txt"; fail "the refusal does not say where the token goes"; }
set +e; printf "not.a.jwt\n" | "$toviractl" jwt decode >/dev/null 2>&1; status=$?; set -e
[[ $status -eq 1 ]] || fail "jwt decode of garbage: expected status 1, got $status"
passed=$((passed + 1)); echo "ok: jwt decode from standard input only"

echo "$passed passed, 0 failed"
