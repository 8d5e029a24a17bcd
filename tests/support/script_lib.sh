# Shared pieces of the program-level checks (sourced; $1 of the check is the build folder).
set -u
build=$1
support=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
home=$(mktemp -d /tmp/vez-test-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
  rm -rf "$home"
}
trap cleanup EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share
export NO_AT_BRIDGE=1 GDK_BACKEND=x11 GSETTINGS_BACKEND=memory PYTHONDONTWRITEBYTECODE=1
unset GTK_MODULES

# The checks run beside the server tests, which listen on the ports of low
# instance numbers: the program starts without its servers unless a check
# asks for them.
mkdir -p "$home/.config"
printf 'ServerMode=0\n' >"$home/.config/VEZGuidingV2.conf"
printf 'ServerMode=0\n' >"$home/.config/VEZGuidingV2-instance2.conf"

fail() {
  echo "FAIL: $*"
  exit 1
}

# start NAME ARGS...: starts the program in the background; its pid goes to
# the variable NAME, its output to $home/NAME.txt.
start() {
  local name=$1
  shift
  "$build/vez2" "$@" >"$home/$name.txt" 2>&1 &
  local p=$!
  pids+=("$p")
  printf -v "$name" '%s' "$p"
}

# debug_logs: the debug-log files so far, oldest first.
debug_logs() {
  ls -1tr "$home"/VEZ2/VEZ2_DebugLog_*.txt 2>/dev/null
}

# wait_for_log COUNT: waits until the debug logs hold COUNT started main
# windows (two runs within one second share a file).
wait_for_log() {
  for _ in $(seq 1 100); do
    local n
    n=$(cat /dev/null $(debug_logs) | grep -c "Help file")
    [ "$n" -ge "$1" ] && return 0
    sleep 0.1
  done
  fail "no started program (wanted $1 debug logs)"
}

# stop PID: ends a running program as a session would, expects exit code 0.
stop() {
  kill -0 "$1" 2>/dev/null || fail "program $1 ended early"
  kill -TERM "$1"
  wait "$1"
  local rc=$?
  [ $rc -eq 0 ] || fail "exit code $rc"
}

# free_instance: an instance number whose two ports are free, chosen anew by
# each check that starts the servers (copies of the program may run beside
# the checks on any instance); written to the check's output.
# Use it as instance=$(free_instance) || exit 1.
free_instance() {
  local n
  n=$(python3 "$support/free_instance.py") || return 1
  echo "check instance $n: command port $((4299 + n)), event port $((4399 + n))" >&2
  echo "$n"
}

# instance_conf INSTANCE: the store of an instance in the check's home.
instance_conf() {
  if [ "$1" -eq 1 ]; then
    echo "$home/.config/VEZGuidingV2.conf"
  else
    echo "$home/.config/VEZGuidingV2-instance$1.conf"
  fi
}

# conf_value FILE KEY: the value of a top-level key of a store.
conf_value() {
  sed -n "s/^$2=//p" "$1" | head -n 1
}

# rpc_check NAME SCRIPT: starts the program as an instance with free ports in
# server mode with one profile NAME (the simulator camera and its on-camera
# guide port), runs the Python check SCRIPT of tests/support against its event
# server and ends the program; the program's output is shown on failure.
rpc_check() {
  local name=$1 script=$2 instance
  instance=$(free_instance) || exit 1
  cat >"$(instance_conf "$instance")" <<CONF
ConfigVersion=2001
ServerMode=1
currentProfile=1
[profile/1]
name=$name
[profile/1/camera]
LastMenuChoice=Simulator
[profile/1/scope]
LastMenuChoice=On-camera
CONF
  start prog -i "$instance"
  python3 "$support/$script" $((4399 + instance)) || {
    echo "--- program output"
    cat "$home/prog.txt"
    exit 1
  }
  kill -TERM "$prog"
  wait "$prog" || true
}
