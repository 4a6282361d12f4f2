#!/usr/bin/env bash
# The command line runs without Qt: neither the program's dynamic section nor the libraries the
# loader maps for it name a Qt library. Qt Core and what only it brings (ICU, PCRE2 for UTF-16,
# ...) would otherwise be mapped, relocated and partly touched by every run, to no use.
set -euo pipefail
cli=$1
needed=$(readelf -d "$cli" | awk '/\(NEEDED\)/ {print $NF}')
[[ -n $needed ]] || { echo "FAIL: readelf found no needed libraries in $cli" >&2; exit 1; }
if grep -i 'libQt6' <<<"$needed"; then
  echo "FAIL: $cli names the libraries above in its dynamic section" >&2
  exit 1
fi
if ldd "$cli" | grep -i 'libQt6'; then
  echo "FAIL: the loader maps the libraries above for $cli" >&2
  exit 1
fi
echo "$cli needs no Qt library"
