#!/usr/bin/env bash
# Runs every benchmark and prints its figures.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
status=0
for b in "$build"/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" || status=1
done
for b in bench/*.bench.mjs; do
  [ -f "$b" ] || continue
  echo "== $(basename "$b")"
  xvfb-run -a -s "-screen 0 1920x1080x24" node "$b" || status=1
done
exit $status
