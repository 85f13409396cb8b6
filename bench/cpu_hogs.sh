# shellcheck shell=bash
# Sourced by the benches that measure beside a busy machine: N CPU hogs (stress-ng
# --cpu N) in the background, ended by PID.
#
#   cpu_hogs_start N      # nothing for 0
#   cpu_hogs_stop         # from the script's cleanup
CPU_HOGS_PID=""

cpu_hogs_start() {
  [ "${1:-0}" -gt 0 ] || return 0
  stress-ng --cpu "$1" --timeout 1800s >/dev/null 2>&1 &
  CPU_HOGS_PID=$!
}

cpu_hogs_stop() {
  [ -n "$CPU_HOGS_PID" ] || return 0
  kill "$CPU_HOGS_PID" 2>/dev/null || true
  wait "$CPU_HOGS_PID" 2>/dev/null || true
  CPU_HOGS_PID=""
}
