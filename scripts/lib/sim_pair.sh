# shellcheck shell=bash
# Sourced by the scripts that run a program against the simulated controller:
# starts a socat pseudo-terminal pair and vtk_sim on one end, writes the "тп.ini"
# that maps COM1 to the other end, and stops by PID whatever it started.
#
#   source scripts/lib/sim_pair.sh
#   trap sim_pair_stop EXIT                 # or call it from the script's own cleanup
#   sim_pair_start [--commands] [--socat-option OPT]... DIR SIM [SIM OPTIONS...]
#   sim_pair_ini "$DIR/тп.ini" [SETTINGS] [--crlf]
#   sim_pair_track "$program_pid"           # stopped with the pair
#   sim_pair_stop                           # every PID started or tracked; the pair can start again
#
# sim_pair_start puts in DIR (which must exist): pty-sim (vtk_sim's end), pty-app
# (the program's end), sim.log (vtk_sim's output, its wire log) and socat.log. It
# returns when vtk_sim logs that it is ready, and fails loudly, with the log of
# what did not come up, when socat or vtk_sim does not. With --commands vtk_sim
# reads its commands from a fifo (DIR/sim-in) and sim_pair_command sends one;
# otherwise its standard input is /dev/null. --socat-option passes one more
# option to socat (for example -v, whose dump goes to socat.log).
#
# It sets SIM_PAIR_DIR, SIM_PAIR_APP (the program's end), SIM_PAIR_LOG,
# SIM_PAIR_SIM_PID and SIM_PAIR_SOCAT_PID (for example to raise their priority),
# and with --commands SIM_PAIR_CMD_FD (the fifo's writing end). Several pairs may
# run at once, each in a DIR of its own: the variables describe the latest (keep
# what you need of each before the next start), and sim_pair_stop ends them all. Waits end on the event (a file appears, a log line) and give
# up after SIM_PAIR_DEADLINE_S seconds (default 60, generous for a loaded machine).

SIM_PAIR_PIDS=()
SIM_PAIR_CMD_FD=""
SIM_PAIR_CMD_FDS=()

sim_pair_start() {
  local commands=no socat_options=()
  while [ $# -gt 0 ]; do
    case "$1" in
      --commands) commands=yes ;;
      --socat-option) socat_options+=("$2"); shift ;;
      *) break ;;
    esac
    shift
  done
  if [ $# -lt 2 ]; then
    echo "sim_pair_start: usage: sim_pair_start [--commands] [--socat-option OPT]... DIR SIM [SIM OPTIONS...]" >&2
    return 2
  fi
  local dir=$1 sim=$2
  shift 2
  case $dir in /*) ;; *) dir="$(pwd)/$dir" ;; esac
  local deadline=$((${SIM_PAIR_DEADLINE_S:-60} * 20)) i
  SIM_PAIR_DIR=$dir
  SIM_PAIR_APP="$dir/pty-app"
  SIM_PAIR_LOG="$dir/sim.log"
  rm -f "$dir/pty-sim" "$dir/pty-app" "$dir/sim-in" "$SIM_PAIR_LOG" "$dir/socat.log"

  # The program's end first: socat -v marks what the program sends with ">".
  socat "${socat_options[@]}" pty,raw,echo=0,link="$dir/pty-app" pty,raw,echo=0,link="$dir/pty-sim" \
    2>"$dir/socat.log" </dev/null &
  local socat_pid=$!
  SIM_PAIR_SOCAT_PID=$socat_pid
  SIM_PAIR_PIDS+=("$socat_pid")
  for ((i = 0; i < deadline; i++)); do
    [ -e "$dir/pty-sim" ] && [ -e "$dir/pty-app" ] && break
    kill -0 "$socat_pid" 2>/dev/null || break
    sleep 0.05
  done
  if ! [ -e "$dir/pty-sim" ] || ! [ -e "$dir/pty-app" ]; then
    cat "$dir/socat.log" >&2
    echo "socat did not create the pseudo-terminal pair in $dir" >&2
    return 1
  fi

  if [ "$commands" = yes ]; then
    mkfifo "$dir/sim-in"
    "$sim" "$@" "$dir/pty-sim" <"$dir/sim-in" >"$SIM_PAIR_LOG" 2>&1 &
    SIM_PAIR_SIM_PID=$!
    SIM_PAIR_PIDS+=("$SIM_PAIR_SIM_PID")
    # Opening the writer lets the simulator's own open of the fifo finish.
    exec {SIM_PAIR_CMD_FD}>"$dir/sim-in"
    SIM_PAIR_CMD_FDS+=("$SIM_PAIR_CMD_FD")
  else
    "$sim" "$@" "$dir/pty-sim" </dev/null >"$SIM_PAIR_LOG" 2>&1 &
    SIM_PAIR_SIM_PID=$!
    SIM_PAIR_PIDS+=("$SIM_PAIR_SIM_PID")
  fi
  for ((i = 0; i < deadline; i++)); do
    grep -q ' INFO ready' "$SIM_PAIR_LOG" 2>/dev/null && return 0
    kill -0 "$SIM_PAIR_SIM_PID" 2>/dev/null || break
    sleep 0.05
  done
  grep -q ' INFO ready' "$SIM_PAIR_LOG" 2>/dev/null && return 0
  cat "$SIM_PAIR_LOG" >&2
  echo "vtk_sim did not start on $dir/pty-sim" >&2
  return 1
}

# sim_pair_ini FILE [SETTINGS] [--crlf]: a configuration with COM1 on the pair's
# program end (Windows line ends with --crlf).
sim_pair_ini() {
  local file=$1 settings=${2:-9600,n,8,2} eol='\n'
  [ "${3:-}" = --crlf ] && eol='\r\n'
  # shellcheck disable=SC2059  # the format is ours, only the line end varies
  printf "[PC config]${eol}COM=1${eol}COMSettings=%s${eol}[Ports]${eol}COM1=%s${eol}" "$settings" "$SIM_PAIR_APP" >"$file"
}

# sim_pair_command TEXT: one command line to vtk_sim (started with --commands).
sim_pair_command() {
  [ -n "$SIM_PAIR_CMD_FD" ] || { echo "sim_pair_command: vtk_sim was started without --commands" >&2; return 1; }
  echo "$1" >&"$SIM_PAIR_CMD_FD"
}

# sim_pair_track PID: a process of the caller's (the program) to stop with the pair.
sim_pair_track() { SIM_PAIR_PIDS+=("$@"); }

# sim_pair_stop: ends every process started or tracked, by PID, and waits for it.
sim_pair_stop() {
  local pid
  for pid in "${SIM_PAIR_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${SIM_PAIR_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  SIM_PAIR_PIDS=()
  local fd
  for fd in "${SIM_PAIR_CMD_FDS[@]}"; do exec {fd}>&-; done
  SIM_PAIR_CMD_FDS=()
  SIM_PAIR_CMD_FD=""
  return 0
}
