#!/usr/bin/env bash
# Fails when a C++ file of the project is not formatted as .clang-format says, naming the files.
# Fix with: git ls-files '*.cpp' '*.h' | xargs clang-format -i
# Usage: check_format.sh [project-folder]
set -euo pipefail
top=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$top"
if ! command -v clang-format >/dev/null 2>&1; then
  echo "check_format: clang-format is missing (scripts/setup.sh installs it)" >&2
  exit 1
fi
unformatted=()
while IFS= read -r -d '' file; do
  if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then unformatted+=("$file"); fi
done < <(git ls-files -z '*.cpp' '*.h' 2>/dev/null || find src tests bench -name '*.cpp' -print0 -o -name '*.h' -print0)
if [ ${#unformatted[@]} -gt 0 ]; then
  printf 'not formatted: %s\n' "${unformatted[@]}"
  exit 1
fi
echo "check_format: every C++ file is formatted"
