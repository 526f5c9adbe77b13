#!/usr/bin/env bash
# check_package.sh BUILD: builds the Debian package of the build folder BUILD with cpack, in a
# scratch folder of its own, and has lintian judge it: any error or warning fails. Without
# lintian (scripts/setup.sh installs it) it says so and exits with status 77 (skipped).
set -euo pipefail
build=${1:?usage: check_package.sh BUILD}

if ! command -v lintian >/dev/null 2>&1 || ! command -v dpkg-deb >/dev/null 2>&1; then
    echo "check_package.sh: no lintian or dpkg-deb: bash scripts/setup.sh installs them" >&2
    exit 77
fi

out=$(mktemp -d "${TMPDIR:-/tmp}/check_package.XXXXXX")
trap 'rm -rf "$out"' EXIT
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1; then
    cat "$out/cpack.log" >&2
    exit 1
fi
debs=("$out"/*.deb)
dpkg-deb --contents "${debs[@]}"
# lintian warns about running as root, which CI does; the verdict is its exit status.
lintian --fail-on error,warning "${debs[@]}" 2> >(grep -v "running with root privileges" >&2)
