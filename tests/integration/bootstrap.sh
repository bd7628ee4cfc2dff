#!/usr/bin/env bash
# scripts/bootstrap against stand-ins for dpkg-query, apt-get, sudo, id, node and npm, so nothing on the
# machine is asked or changed. dpkg-query behaves as the real one: packages it has never heard of are
# named on standard error and make it exit 1; the others are printed in the requested format.
set -euo pipefail
source_root=$(cd "$(dirname "$0")/../.." && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stubs="$work/stubs"
mkdir -p "$stubs" "$work/node-tree"

# STATES holds "package status" lines; a package not listed there is installed, and one listed as
# "unknown" has never been heard of.
cat >"$stubs/dpkg-query" <<'EOF'
#!/usr/bin/env bash
format='${Package}\t${Status}\n'
packages=()
for arg in "$@"; do
  case $arg in
    -W|--show) ;;
    -f=*|--showformat=*) format=${arg#*=} ;;
    -*) echo "dpkg-query stand-in: unexpected option $arg" >&2; exit 2 ;;
    *) packages+=("$arg") ;;
  esac
done
declare -A states=()
while read -r name state; do
  [[ -n "$name" ]] && states[$name]=$state
done <"$STATES"
status=0
for p in "${packages[@]}"; do
  state=${states[$p]:-install ok installed}
  if [[ "$state" == unknown ]]; then
    echo "dpkg-query: no packages found matching $p" >&2
    status=1
    continue
  fi
  line=${format//'${Package}'/$p}
  line=${line//'${Status}'/$state}
  printf '%b' "$line"
done
exit $status
EOF
# apt-get records each call, one line of arguments; APT_FAIL makes "install" fail as apt does.
cat >"$stubs/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "$*" >>"$APT_LOG"
if [[ "${1:-}" == install && -n "${APT_FAIL:-}" ]]; then
  echo "E: Unable to locate package" >&2
  exit 100
fi
exit 0
EOF
# sudo runs the command it is given, so a non-root run reaches the apt-get stand-in too.
cat >"$stubs/sudo" <<'EOF'
#!/usr/bin/env bash
echo "sudo $*" >>"$SUDO_LOG"
exec "$@"
EOF
# id answers FAKE_UID for -u, so the run as a user other than root is tried wherever the test runs.
cat >"$stubs/id" <<'EOF'
#!/usr/bin/env bash
if [[ "$*" == "-u" && -n "${FAKE_UID:-}" ]]; then echo "$FAKE_UID"; else exec /usr/bin/id "$@"; fi
EOF
printf '#!/bin/sh\necho v20.0.0\n' >"$stubs/node"
printf '#!/bin/sh\necho "npm $*" >>"$NPM_LOG"\n' >"$stubs/npm"
chmod +x "$stubs"/*

export STATES="$work/states" APT_LOG="$work/apt.log" SUDO_LOG="$work/sudo.log" NPM_LOG="$work/npm.log"
export PATH="$stubs:$PATH" BOOTSTRAP_NODE_TREE="$work/node-tree"

failed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

run_bootstrap() {
  : >"$APT_LOG"
  : >"$SUDO_LOG"
  : >"$NPM_LOG"
  set +e
  "$source_root/scripts/bootstrap" >"$work/out" 2>&1
  status=$?
  set -e
}

# 1. A fresh machine: dpkg has never heard of some packages, one was removed with its configuration
#    left, one is half-installed. Exactly those are installed, and the script ends well.
cat >"$STATES" <<'EOF'
qcoro-qt6-dev unknown
xvfb unknown
desktop-file-utils unknown
libzip-dev deinstall ok config-files
cmake install reinstreq half-installed
gnome-keyring install ok unpacked
EOF
run_bootstrap
if [[ $status -ne 0 ]]; then
  cat "$work/out"; fail "fresh machine: bootstrap exited $status"
fi
grep -qx 'update -qq' "$APT_LOG" || { cat "$APT_LOG"; fail "fresh machine: no apt-get update"; }
install_line=$(grep '^install ' "$APT_LOG" || true)
asked=$(tr ' ' '\n' <<<"$install_line" | grep -v -e '^install$' -e '^-' | sort | tr '\n' ' ')
expected=$(printf '%s\n' qcoro-qt6-dev xvfb desktop-file-utils libzip-dev cmake gnome-keyring | sort | tr '\n' ' ')
[[ "$asked" == "$expected" ]] || fail "fresh machine: asked for [$asked], expected [$expected]"
[[ $(grep -c '^install ' "$APT_LOG") -eq 1 ]] || fail "fresh machine: apt-get install ran more than once"
[[ ! -s "$NPM_LOG" ]] || fail "fresh machine: npm ran on an empty tree"
[[ $failed -eq 0 ]] && echo "ok: fresh machine installs exactly the unknown, removed and half-installed packages"

# 1b. The same as a user other than root: apt-get runs through sudo.
before=$failed
FAKE_UID=1000 run_bootstrap
[[ $status -eq 0 ]] || { cat "$work/out"; fail "as a user: bootstrap exited $status"; }
grep -q '^sudo apt-get install ' "$SUDO_LOG" || { cat "$SUDO_LOG"; fail "as a user: apt-get install did not go through sudo"; }
grep -q '^install ' "$APT_LOG" || fail "as a user: apt-get install was not run"
[[ $failed -eq $before ]] && echo "ok: a user other than root installs through sudo"

# 2. Everything present: no apt-get call at all.
before=$failed
: >"$STATES"
run_bootstrap
[[ $status -eq 0 ]] || { cat "$work/out"; fail "all present: bootstrap exited $status"; }
[[ ! -s "$APT_LOG" ]] || { cat "$APT_LOG"; fail "all present: apt-get was called"; }
grep -q 'bootstrap: ready' "$work/out" || fail "all present: no ready line"
[[ $failed -eq $before ]] && echo "ok: everything present asks apt for nothing"

# 3. apt-get cannot install: the script must fail, not say it is ready.
before=$failed
echo "xvfb unknown" >"$STATES"
APT_FAIL=1 run_bootstrap
[[ $status -ne 0 ]] || fail "failing apt-get: bootstrap exited 0"
if grep -q 'bootstrap: ready' "$work/out"; then fail "failing apt-get: bootstrap said it was ready"; fi
[[ $failed -eq $before ]] && echo "ok: a failing apt-get fails the bootstrap"

# 4. A changed lock file runs npm ci in its folder once; the stamp keeps the next run from repeating it.
before=$failed
: >"$STATES"
mkdir -p "$BOOTSTRAP_NODE_TREE/service" "$BOOTSTRAP_NODE_TREE/service/node_modules"
echo '{"lockfileVersion": 3}' >"$BOOTSTRAP_NODE_TREE/service/package-lock.json"
run_bootstrap
[[ $status -eq 0 ]] || { cat "$work/out"; fail "lock file: bootstrap exited $status"; }
grep -qx 'npm ci --no-audit --no-fund --loglevel=error' "$NPM_LOG" || { cat "$NPM_LOG"; fail "lock file: npm ci not run"; }
run_bootstrap
[[ ! -s "$NPM_LOG" ]] || fail "lock file: npm ran again with an unchanged lock file"
[[ $failed -eq $before ]] && echo "ok: npm ci runs once per lock file change"

[[ $failed -eq 0 ]] || { echo "$failed failed"; exit 1; }
echo "all passed"
