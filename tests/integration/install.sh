#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: the program, its libraries, the desktop entry, the icons in
# the hicolor sizes and the AppStream metainfo are where a desktop looks for them and pass the
# desktop's own validators; the installed program finds its library there and shows its window.
set -euo pipefail
build_dir=$1
source "$(dirname "$0")/desktop_session.sh"

work=$(mktemp -d)
cleanup() {
    [[ -n "${app_pid:-}" ]] && end_program "$app_pid"
    [[ -n "${xvfb_pid:-}" ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
prefix="$work/prefix with space"
id=app.tovira.Tovira
sizes=(16 22 24 32 48 64 128 256 512)

failed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }

# 1. Exactly these files, nothing of the tests or the tools.
expected=(bin/tovira lib/tovira/libApp.so lib/tovira/libAppCore.so "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml"
          share/icons/hicolor/scalable/apps/tovira.svg)
for size in "${sizes[@]}"; do expected+=("share/icons/hicolor/${size}x${size}/apps/tovira.png"); done
actual=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[[ "$actual" == "$wanted" ]] || fail "installed files differ:$(diff <(echo "$wanted") <(echo "$actual") | sed 's/^/  /')"
[[ $failed -eq 0 ]] && echo "ok: program, libraries, desktop entry, metainfo and icons installed, nothing else"

# 2. The desktop's validators accept the entry and the metainfo; the entry starts the installed program.
before=$failed
desktop="$prefix/share/applications/$id.desktop"
if ! desktop-file-validate "$desktop" >"$work/desktop.log" 2>&1 || [[ -s "$work/desktop.log" ]]; then
    cat "$work/desktop.log"; fail "desktop-file-validate"
fi
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >"$work/metainfo.log" 2>&1 \
    || { cat "$work/metainfo.log"; fail "appstreamcli validate"; }
# The whole tree: the metainfo's launchable names the installed desktop entry, whose icon exists.
appstreamcli validate-tree --no-net "$prefix" >"$work/tree.log" 2>&1 || { cat "$work/tree.log"; fail "appstreamcli validate-tree"; }
grep -qxF "Exec=\"$prefix/bin/tovira\"" "$desktop" || { grep '^Exec' "$desktop"; fail "Exec does not name the installed program"; }
[[ $failed -eq $before ]] && echo "ok: desktop-file-validate and appstreamcli accept the entry and the metainfo"

# 3. Every icon is a PNG of its size (width and height from the IHDR chunk).
before=$failed
for size in "${sizes[@]}"; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/tovira.png"
    header=($(od -An -tu1 -N24 "$icon"))
    [[ "${header[1]} ${header[2]} ${header[3]}" == "80 78 71" ]] || { fail "$icon is not a PNG"; continue; }
    width=$(( (header[16] << 24) | (header[17] << 16) | (header[18] << 8) | header[19] ))
    height=$(( (header[20] << 24) | (header[21] << 16) | (header[22] << 8) | header[23] ))
    [[ "$width" == "$size" && "$height" == "$size" ]] || fail "$icon is ${width}x${height}"
done
[[ $failed -eq $before ]] && echo "ok: icons in ${sizes[*]} pixels"

# 4. The installed program: no run path into the build tree; it finds the installed library (the
#    message about the missing configuration comes from the library); it shows its window.
before=$failed
if readelf -d "$prefix/bin/tovira" "$prefix/lib/tovira/libApp.so" "$prefix/lib/tovira/libAppCore.so" | grep -E 'R(UN)?PATH' | grep -qF "$build_dir"; then
    fail "a run path points into the build tree"
fi
[[ "$("$prefix/bin/tovira" --version)" == "tovira "* ]] || fail "--version"
private_profile
unset TOVIRA_APP_LIBRARY
set +e
TOVIRA_ENV_FILE="$work/missing.env" QT_QPA_PLATFORM=offscreen timeout 30 "$prefix/bin/tovira" >"$work/noenv.log" 2>&1
status=$?
set -e
[[ $status -eq 1 ]] || fail "without .env: status $status"
grep -q "configuration asset .env is missing or empty" "$work/noenv.log" || { cat "$work/noenv.log"; fail "the installed library was not loaded"; }

start_xvfb
"$prefix/bin/tovira" >"$work/app.log" 2>&1 &
app_pid=$!
window=""
for _ in $(seq 400); do
    window=$(viewable_window '400x600\+')
    [[ -n "$window" ]] && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.05
done
[[ -n "$window" ]] || { cat "$work/app.log"; fail "the installed program shows no window"; }
[[ $failed -eq $before ]] && echo "ok: the installed program loads its installed library and shows its window"

[[ $failed -eq 0 ]] || { echo "$failed failed"; exit 1; }
echo "all passed"
