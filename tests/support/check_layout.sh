#!/usr/bin/env bash
# Checks that every C++ file is laid out as .clang-format says: the
# clang-format named first (or on PATH) would change nothing. Lists the
# files it would change, with the lines, and fails where there are any.
set -euo pipefail
format=${1:-clang-format}
cd "$(dirname "$0")/../.."
mapfile -t files < <(find src tests bench -name node_modules -prune -o -name '*.[ch]pp' -print | sort)
"$format" --dry-run -Werror "${files[@]}"
echo "layout: ${#files[@]} files as .clang-format has them"
