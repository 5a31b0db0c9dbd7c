# Waiting for states, the one way the end-to-end runs wait. Limits are generous and scaled by
# E2E_WAIT_SCALE (default 3), so a loaded machine only makes a run slower, never red; a state
# that comes early ends the wait at once.

E2E_WAIT_SCALE=${E2E_WAIT_SCALE:-3}

# Waits until the command succeeds, up to the given seconds (times the scale); answers 1 when
# it never did.
wait_for() {
  local seconds=$1; shift
  local deadline=$((SECONDS + seconds * E2E_WAIT_SCALE))
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# Like wait_for, but a state that never comes ends the run with the message and what the
# command printed last.
wait_until() {
  local seconds=$1 message=$2; shift 2
  wait_for "$seconds" "$@" && return 0
  local last
  last=$("$@" 2>&1 | tail -3) || true
  echo "FAIL: $message (waited $((seconds * E2E_WAIT_SCALE)) s for: $*${last:+; it last printed: $last})" >&2
  declare -F fail_details >/dev/null && fail_details
  exit 1
}
