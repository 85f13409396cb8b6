# shellcheck shell=bash
# The common start of the scripts that run a program against vtk_sim (the
# end-to-end scripts, the benches): sources sim_pair.sh, makes a work folder, and
# on exit runs what the script registered, stops every pair and process that
# sim_pair started or tracks, and removes the folder (made writable first: a case
# may have left it read-only).
#
#   source scripts/lib/work_start.sh     # sets WORK_DIR and the EXIT trap
#   work_on_exit cpu_hogs_stop           # a command of the script's own, run first
#   sim_pair_start "$WORK_DIR" ...       # as sim_pair.sh says
#   sim_pair_raise                       # the latest pair's socat and vtk_sim in real time
#
# A script that sets a trap of its own replaces this one: register with
# work_on_exit instead.

# shellcheck source=scripts/lib/sim_pair.sh
source "$(dirname "${BASH_SOURCE[0]}")/sim_pair.sh"

WORK_DIR=$(mktemp -d)
WORK_ON_EXIT=()

work_on_exit() { WORK_ON_EXIT+=("$1"); }

work_cleanup() {
  local command
  for command in "${WORK_ON_EXIT[@]}"; do eval "$command"; done
  sim_pair_stop
  chmod -R u+w "$WORK_DIR" 2>/dev/null || true
  rm -rf "$WORK_DIR"
}
trap work_cleanup EXIT

# Real-time priority (SCHED_FIFO 10) for the latest pair's socat and vtk_sim, so
# that a loaded machine still gives every byte its time on the line. False where
# the system refuses it for either; the pair then runs as any other process.
sim_pair_raise() {
  local pid raised=0
  for pid in "$SIM_PAIR_SOCAT_PID" "$SIM_PAIR_SIM_PID"; do chrt -f -p 10 "$pid" >/dev/null 2>&1 || raised=1; done
  return $raised
}
