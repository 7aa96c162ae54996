#!/usr/bin/env bash
# Compares what libkovra.so exports with the checked-in list, so that a
# change of the library's interface shows in review. Every symbol carries
# the version KOVRA_0. With --update the list is rewritten instead.
#   exported_symbols.sh LIBRARY LIST [--update]
set -euo pipefail
library="$1"
list="$2"

exports="$(nm -D --defined-only "$library")"
# The version's own definition is not a symbol of the interface.
named="$(awk '$2 != "A" { print $3 }' <<<"$exports")"
unversioned="$(grep -v '@@KOVRA_0$' <<<"$named" || true)"
if [ -n "$unversioned" ]; then
  echo "exported without the version KOVRA_0:" >&2
  c++filt <<<"$unversioned" >&2
  exit 1
fi
actual="$(sed 's/@@KOVRA_0$//' <<<"$named" | c++filt | LC_ALL=C sort -u)"

if [ "${3:-}" = "--update" ]; then
  printf '%s\n' "$actual" >"$list"
  echo "wrote $list"
  exit 0
fi
if ! diff -u --label "$list" --label "$library" "$list" - <<<"$actual"; then
  echo "The library's exports changed. If that is meant, run: $0 $library $list --update" >&2
  exit 1
fi
