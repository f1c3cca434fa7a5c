#!/usr/bin/env bash
# Fails, naming the files, when a C++ file the repository holds differs from
# what clang-format-14 makes of it under .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."

drifted=()
while IFS= read -r -d '' file; do
  clang-format-14 --style=file "$file" | cmp -s - "$file" || drifted+=("$file")
done < <(git ls-files -z -- '*.h' '*.cpp')

if [ ${#drifted[@]} -ne 0 ]; then
  printf 'format: %s differs from clang-format-14\n' "${drifted[@]}" >&2
  exit 1
fi
echo "format: every C++ file matches .clang-format"
