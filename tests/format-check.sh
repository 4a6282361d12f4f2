#!/usr/bin/env bash
# Checks that every tracked .cpp and .h file is formatted as the root .clang-format says; lists
# the files that are not. `tests/format-check.sh --fix` formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
./install-deps.sh

mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
if [[ ${1:-} == --fix ]]; then
  clang-format -i --style=file "${files[@]}"
  exit 0
fi

# One run over all files; each violation is reported as "file:line:column: error: ...".
status=0
report=$(clang-format --style=file --dry-run -Werror "${files[@]}" 2>&1) || status=$?
mapfile -t bad < <(grep -oE '^[^:]+:[0-9]+:[0-9]+: error' <<<"$report" | cut -d: -f1 | sort -u)
if ((status != 0 && ${#bad[@]} == 0)); then
  echo "$report" >&2  # clang-format itself failed (an unreadable file or style)
  exit 1
fi
if ((${#bad[@]} > 0)); then
  echo "Not formatted with .clang-format (run tests/format-check.sh --fix):"
  printf '  %s\n' "${bad[@]}"
  exit 1
fi
echo "Formatting: ${#files[@]} files as .clang-format says."
