#!/usr/bin/env bash
# The web site is reproducible: two builds of the same sources, copied to
# folders of other names and depths and built there by scripts/web, give the
# same files byte for byte (no build path, time or order in any of them).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/carryon-site-twice.XXXXXX")
trap 'rm -rf "$work"' EXIT

sites=()
for copy in one another/build/of/it; do
    mkdir -p "$work/$copy"
    tar -C "$root" --exclude='./build*' --exclude=node_modules --exclude=./.git --exclude=./.cache \
        -cf - . | tar -C "$work/$copy" -xf -
    if ! bash "$work/$copy/scripts/web" --no-serve >"$work/build.log" 2>&1; then
        cat "$work/build.log"
        exit 1
    fi
    sites+=("$work/$copy/build-web/site")
done

if ! diff -r "${sites[0]}" "${sites[1]}" >"$work/diff.log"; then
    echo "reproducible-site: two builds of the same sources differ:"
    head -n 40 "$work/diff.log"
    exit 1
fi
echo "reproducible-site: two builds give the same $(find "${sites[0]}" -type f | wc -l) files"
