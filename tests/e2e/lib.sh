# Shared helpers of the end-to-end runs. Each run gets a profile of its own (data folder, home
# with a Desktop) and uses the session's X display and bus (scripts/with-session.sh).
set -euo pipefail

: "${ZEVRIK_BIN:?ZEVRIK_BIN must name the program}"
E2E_NAME=${E2E_NAME:-$(basename "$0" .sh)}
E2E_ARTIFACTS=${E2E_ARTIFACTS:-$(pwd)/artifacts}
profile=$(mktemp -d "/tmp/zevrik-e2e-$E2E_NAME.XXXXXX")
export XDG_DATA_HOME=$profile/data
export XDG_CONFIG_HOME=$profile/config
export HOME=$profile/home
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$HOME/Desktop"
printf 'XDG_DESKTOP_DIR="$HOME/Desktop"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"
app_dir=$XDG_DATA_HOME/com.zevrik.desktop
log_file=$app_dir/logs/zevrik.log
app_pids=()

cleanup() {
  for pid in "${app_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${app_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$profile"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [[ -f $log_file ]]; then echo "--- log ---" >&2; cat "$log_file" >&2; fi
  exit 1
}

# Waits until the command succeeds, up to the given seconds.
wait_for() {
  local seconds=$1; shift
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

start_app() {
  "$ZEVRIK_BIN" "$@" >"$profile/stdout.$#.log" 2>"$profile/stderr.log" &
  app_pids+=($!)
  app_pid=$!
}

log_has() { [[ -f $log_file ]] && grep -qF -- "$1" "$log_file"; }

visible_window() { xdotool search --onlyvisible --name "$1"; }

screenshot() {
  mkdir -p "$E2E_ARTIFACTS"
  import -window root "$E2E_ARTIFACTS/$1.png"
}
