#!/usr/bin/env bash
# scripts/run-app (what `make run` calls) ends with the app's own status, the dev backend started and
# stopped around it: 0 after a normal quit, the app's failure status otherwise. The app and toviractl
# are stand-ins; the dev backend is the real one.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/build/bin"
printf '#!/usr/bin/env bash\ncat >/dev/null 2>&1 || true\n' >"$work/build/bin/toviractl"
# run-app takes the build folder relative to the checkout.
build_dir=$(realpath --relative-to="$root" "$work/build")

for status in 0 3; do
    printf '#!/usr/bin/env bash\nexit %s\n' "$status" >"$work/build/bin/tovira"
    chmod +x "$work/build/bin/tovira" "$work/build/bin/toviractl"
    set +e
    (cd "$root" && SIGNED_OUT=1 TMPDIR="$work" scripts/run-app "$build_dir") >"$work/out" 2>&1
    got=$?
    set -e
    if [[ $got != "$status" ]]; then
        echo "FAIL: the app ended with status $status, run-app with $got"
        cat "$work/out"
        exit 1
    fi
done
echo "ok: run-app ends with the app's status"
