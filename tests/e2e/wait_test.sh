#!/usr/bin/env bash
# The wait helper itself: a state that comes late passes, one that never comes fails with the
# message, the command and its last output, without waiting longer than its limit.
set -euo pipefail
source "$(dirname "$0")/wait.sh"
E2E_WAIT_SCALE=1
flag=$(mktemp -u -t zevrik-wait-test.XXXXXX)
trap 'rm -f "$flag"' EXIT

(sleep 1.5; touch "$flag") &
start=$SECONDS
wait_until 10 "the flag never came" test -e "$flag"
((SECONDS - start < 10)) || { echo "a late state held the wait to its limit"; exit 1; }

status=0
out=$(wait_until 2 "the door never opened" bash -c 'echo still-shut; exit 1' 2>&1) || status=$?
[[ $status == 1 ]] || { echo "a missing state answered $status, not 1"; exit 1; }
for part in "FAIL: the door never opened" "waited 2 s" "still-shut"; do
  [[ $out == *"$part"* ]] || { echo "the failure does not say '$part': $out"; exit 1; }
done

E2E_WAIT_SCALE=3
start=$SECONDS
! wait_for 1 false || { echo "false succeeded"; exit 1; }
((SECONDS - start >= 3)) || { echo "the scale did not lengthen the limit"; exit 1; }
echo "wait helper: ok"
