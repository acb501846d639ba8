#!/usr/bin/env bash
# Runs the stages of `make test` one after another, every one of them even
# when an earlier one failed, then prints one line per stage and exits
# non-zero when any failed.
#
#   tools/stages.sh [--needed NAME COMMAND] NAME COMMAND [NAME COMMAND ...]
#
# A --needed stage is one the others cannot run without (the build): when it
# fails, they are reported as not run.
set -uo pipefail

names=() commands=() needed=()
while (($#)); do
  if [ "$1" = --needed ]; then
    needed+=(1)
    shift
  else
    needed+=(0)
  fi
  (($# >= 2)) || { echo "usage: $0 [--needed NAME COMMAND] NAME COMMAND ..." >&2; exit 2; }
  names+=("$1") commands+=("$2")
  shift 2
done

results=() failed=0 blocked=""
for i in "${!names[@]}"; do
  name=${names[$i]}
  if [ -n "$blocked" ]; then
    results+=("stage $name: not run ($blocked failed)")
    continue
  fi
  echo "=== stage $name: ${commands[$i]}"
  start=$SECONDS
  bash -c "${commands[$i]}"
  status=$?
  took="$((SECONDS - start)) s"
  if ((status == 0)); then
    results+=("stage $name: passed ($took)")
  else
    results+=("stage $name: failed (exit $status, $took)")
    failed=1
    ((needed[i])) && blocked=$name
  fi
done

echo
echo "=== summary"
printf '%s\n' "${results[@]}"
if [ -n "$blocked" ]; then
  echo "make test: FAILED (stage $blocked failed, so the stages after it could not run)"
  exit 1
elif ((failed)); then
  echo "make test: FAILED"
  exit 1
fi
echo "make test: all stages passed"
