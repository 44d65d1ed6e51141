# Sourced by the test scripts: runs commands in the background in lanes, each
# lane with its own number of slots, every command with its output in a log of
# its own, and reports each command as it ends (its whole log when it failed).
#   parallel_lane LANE SLOTS      declares a lane
#   parallel_add LANE NAME CMD... queues CMD under NAME (names are unique)
#   parallel_run LOGDIR           runs the queue; non-zero when a command failed
# PARALLEL_PASS_TAIL lines of a passed command's log are shown too (default
# 0), and PARALLEL_FAIL_TAIL lines of a failed one's (default: all of it).

declare -A _parallel_slots=() _parallel_busy=() _parallel_pid_name=() _parallel_pid_lane=()
declare -A _parallel_started=()
_parallel_queue=()
declare -A _parallel_cmd=() _parallel_lane_of=()

parallel_lane() {
  _parallel_slots[$1]=$2
  _parallel_busy[$1]=0
}

parallel_add() {
  local lane=$1 name=$2
  shift 2
  [ -n "${_parallel_slots[$lane]:-}" ] || { echo "parallel_add: no lane $lane" >&2; return 1; }
  # A name keys the command, its log and its status: a second one would replace the first.
  [ -z "${_parallel_lane_of[$name]:-}" ] || { echo "parallel_add: $name queued twice" >&2; return 1; }
  _parallel_queue+=("$name")
  _parallel_lane_of[$name]=$lane
  _parallel_cmd[$name]=$(printf '%q ' "$@")
}

# Waits for one command to end and reports it. Each command leaves its exit
# status in a file beside its log: wait -n misses jobs that have already ended.
_parallel_reap() {
  local pid name
  for (( ; ; )); do
    for pid in "${!_parallel_pid_name[@]}"; do
      name=${_parallel_pid_name[$pid]}
      [ -s "$_parallel_logs/$name.status" ] && break 2
    done
    sleep 0.1
  done
  wait "$pid" || true
  local lane=${_parallel_pid_lane[$pid]} rc
  rc=$(cat "$_parallel_logs/$name.status")
  unset "_parallel_pid_name[$pid]" "_parallel_pid_lane[$pid]"
  _parallel_busy[$lane]=$((_parallel_busy[$lane] - 1))
  local took=$((SECONDS - _parallel_started[$name]))
  if [ "$rc" -eq 0 ]; then
    echo "== $name: passed in ${took} s"
    if [ "${PARALLEL_PASS_TAIL:-0}" -gt 0 ]; then
      tail -n "$PARALLEL_PASS_TAIL" "$_parallel_logs/$name.log"
    fi
  else
    echo "== $name: FAILED (status $rc) after ${took} s; its output:"
    if [ -n "${PARALLEL_FAIL_TAIL:-}" ]; then
      tail -n "$PARALLEL_FAIL_TAIL" "$_parallel_logs/$name.log"
    else
      cat "$_parallel_logs/$name.log"
    fi
    _parallel_failed+=("$name")
  fi
}

parallel_run() {
  _parallel_logs=$1
  _parallel_failed=()
  mkdir -p "$_parallel_logs"
  local waiting=("${_parallel_queue[@]}") name lane
  while [ ${#waiting[@]} -gt 0 ] || [ ${#_parallel_pid_name[@]} -gt 0 ]; do
    local rest=()
    for name in "${waiting[@]}"; do
      lane=${_parallel_lane_of[$name]}
      if [ "${_parallel_busy[$lane]}" -lt "${_parallel_slots[$lane]}" ]; then
        _parallel_started[$name]=$SECONDS
        (
          set +e
          eval "${_parallel_cmd[$name]}"
          echo $? >"$_parallel_logs/$name.status"
        ) >"$_parallel_logs/$name.log" 2>&1 </dev/null &
        _parallel_pid_name[$!]=$name
        _parallel_pid_lane[$!]=$lane
        _parallel_busy[$lane]=$((_parallel_busy[$lane] + 1))
      else
        rest+=("$name")
      fi
    done
    waiting=("${rest[@]}")
    [ ${#_parallel_pid_name[@]} -gt 0 ] && _parallel_reap
  done
  _parallel_queue=()
  if [ ${#_parallel_failed[@]} -gt 0 ]; then
    echo "== failed: ${_parallel_failed[*]}"
    return 1
  fi
  return 0
}
