#!/usr/bin/env bash
# bench/delay_vs_wire.sh [--stress N] [--program FILE] [BUILD_DIR] [SECONDS] [SIM OPTIONS...]
# The monitor's reply delays against the wire's: socat relays between the tool and
# vtk_sim and dates every chunk it passes (-v, microseconds); the tool runs with
# the monitor open (table following, X windows under xvfb-run when there is no
# display) and saves its journal. Each reply's delay in the journal is set beside
# the relay's, from the request's first byte to the reply's; the script prints
# the spread of the difference. The relay's own passing (twice) is in it too.
# Behind an echo (--echo) the monitor's delay runs from the echo's end, which it
# reckons as the echo's first byte and a character a byte after it: the relay's
# dates are reckoned the same way (vtk_sim sends its echo back at once, where an
# adapter's comes back as the request leaves), and the delays are also set beside
# the simulator's --turnaround.
#
# --stress N keeps N CPU hogs (stress-ng --cpu N) running beside the tool, ended by
# PID at the end. The relay and the simulator run at real-time priority where the
# system allows it, so that the wire's dates are not the load's; the tool runs as
# a user starts it. --program FILE measures another build of vtk_ravu_test (say,
# one from before a change) against the same simulator.
# Example: bench/delay_vs_wire.sh --stress 2 build 60 --pace --turnaround 5
set -euo pipefail
stress=0 program=""
while [ $# -gt 0 ]; do
  case "$1" in
    --stress) stress=$2; shift 2 ;;
    --program) program=$(realpath "$2"); shift 2 ;;
    *) break ;;
  esac
done
build=$(realpath "${1:-build}"); secs=${2:-60}; shift $(( $# > 2 ? 2 : $# )) || true
source "$(dirname "$0")/../scripts/lib/work_start.sh"
source "$(dirname "$0")/cpu_hogs.sh"
work_on_exit cpu_hogs_stop
run=$WORK_DIR
sim_pair_start --socat-option -x --socat-option -v "$run" "$build/bin/vtk_sim" "$@"
wire="real-time"
sim_pair_raise || wire="normal"
cp "${program:-$build/bin/vtk_ravu_test}" "$run/vtk_ravu_test"
sim_pair_ini "$run/тп.ini"
cpu_hogs_start "$stress"
x=(); [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null && x=(xvfb-run -a -s "-screen 0 1280x1024x24")
VTK_OPEN_MONITOR=1 VTK_JOURNAL_FILE="$run/journal.txt" VTK_QUIT_AFTER_MS=$((secs * 1000)) \
  "${x[@]}" "$run/vtk_ravu_test" >/dev/null 2>&1 &
tool=$!
# The stamper thread's scheduling, read once the program runs (this copy only).
stamper="not found"
for _ in $(seq 200); do
  pid=$(pgrep -n -f -- "^$run/vtk_ravu_test\$" || true)
  if [ -n "$pid" ]; then
    for task in /proc/"$pid"/task/*; do
      [ "$(cat "$task/comm" 2>/dev/null)" = vtk_stamper ] || continue
      stamper="$(chrt -p "${task##*/}" 2>/dev/null | tr '\n' ' ' | sed 's/pid [0-9]*.s //g'), nice $(awk '{print $19}' "$task/stat")"
    done
    [ "$stamper" != "not found" ] && break
  fi
  sleep 0.1
done
wait "$tool" || true
echo "load: stress-ng --cpu $stress; relay and simulator at $wire priority; stamper thread: $stamper"
turnaround=""
for ((i = 1; i <= $#; i++)); do
  [ "${!i}" = --turnaround ] && { j=$((i + 1)); turnaround=${!j}; }
done
python3 - "$run/socat.log" "$run/journal.txt" "$turnaround" <<'PY'
import re, sys, datetime
CHAR_S = 11 / 9600  # the pair's line, 9600,n,8,2
# socat -v: "> 2024/01/02 03:04:05.000123456  length=8 from=0 to=7" then hex lines.
chunks = []
for line in open(sys.argv[1], encoding="latin-1"):
    m = re.match(r"([<>]) (\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d+)\s+length=", line)
    if m:
        stamp, fraction = m.group(2).split(".")
        # socat 1.7 prints microseconds padded to nine digits ("000470896" is 0.470896 s).
        t = datetime.datetime.strptime(stamp, "%Y/%m/%d %H:%M:%S").timestamp() + int(fraction) / 1e6
        chunks.append([m.group(1), t, []])
    elif chunks and re.match(r"^ [0-9a-f]{2}( |$)", line):
        # Sixteen bytes a line in columns of three; the characters' column follows.
        chunks[-1][2] += line[:49].split()
# Requests come from the tool (">"); a reply is the chunks after a request, up to the next.
wire = []
req = None
echoes = 0
for d, t, data in chunks:
    if d == ">":
        req = t
        wire.append([t, None, [], data])
    elif wire and wire[-1][1] is None and data == wire[-1][3]:
        # The request's echo: the delay runs from its end.
        wire[-1][0] = t + (len(data) - 1) * CHAR_S
        echoes += 1
    elif wire and wire[-1][1] is None:
        wire[-1][1] = t
        wire[-1][2] = data
    elif wire:
        wire[-1][2] += data
journal = []
for line in open(sys.argv[2], encoding="utf-8"):
    f = line.rstrip("\n").split("\t")
    if len(f) == 5 and f[1] == "ответ" and f[4] and not f[4].startswith("≤"):
        journal.append((f[2].lower().split(), float(f[4])))
answered = [(w[2], (w[1] - w[0]) * 1000) for w in wire if w[1] is not None]
diffs = []
j = 0
for data, ms in answered:
    # The journal's next reply with these first bytes (a reply split by the relay starts the same).
    k = j
    while k < len(journal) and journal[k][0][: len(data)] != data[: len(journal[k][0])]:
        k += 1
    if k == len(journal):
        continue
    diffs.append(journal[k][1] - ms)
    j = k + 1
if not diffs:
    sys.exit("no replies paired")
a = sorted(abs(d) for d in diffs)
n = len(a)
over = sum(1 for d in a if d > 2.0)
print(f"replies paired: {n} of {len(answered)} on the wire, {len(journal)} dated in the journal")
print(f"|journal - wire| ms: median {a[n // 2]:.2f}  p99 {a[min(n - 1, int(n * 0.99))]:.2f}  max {a[-1]:.2f}")
s = sorted(diffs)
print(f"over 2 ms: {over} of {n} ({100.0 * over / n:.1f} %); journal minus wire, mean {sum(diffs) / n:+.2f} ms,"
      f" p1 {s[int(n * 0.01)]:+.2f}  p99 {s[min(n - 1, int(n * 0.99))]:+.2f} ms (late stamps above 0)")
bound = sum(1 for line in open(sys.argv[2], encoding="utf-8") if "\t≤" in line)
print(f"delays shown as a bound (no stamp): {bound}")
if echoes:
    shown = sorted(ms for _, ms in journal)
    print(f"echoes on the wire: {echoes}; the journal's delays from the echo's end, ms: median {shown[len(shown) // 2]:.2f}"
          f"  p1 {shown[int(len(shown) * 0.01)]:.2f}  p99 {shown[min(len(shown) - 1, int(len(shown) * 0.99))]:.2f}")
    if sys.argv[3]:
        ta = float(sys.argv[3])
        print(f"  minus the simulator's turnaround ({ta:g} ms): median {shown[len(shown) // 2] - ta:+.2f} ms"
              f" (its echo comes back at once, not paced: expect about two characters, {2 * CHAR_S * 1000:.2f} ms)")
PY
