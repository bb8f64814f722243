#!/bin/sh
# slow_receivers.sh <program>: a wired keyboard beside two receivers that answer their link
# queries a minute late, as receivers still looking for their devices do.
# - Once the program has started (its pages built), a peer asks it for its model list every
#   250 ms for 30 s while the receivers are asked for their link again and again: every question
#   that reached the window is answered, and the window answers while the receivers' questions wait for their answers
#   (it never waits for a receiver): by the program's own log, a good part of its answers (two
#   thirds on a quiet machine; a quarter at least) come between a link question and the end of its
#   wait, where a window waiting for the receiver could give none. How long the answers took is
#   not measured: a loaded machine stretches that at will.
# - The device bar shows the keyboard, and the receivers' entries stay hidden.
# - SIGTERM while a receiver's question is in flight ends the program with 0, and the question
#   gives way (the diagnostics say so) instead of being waited for. The SIGTERM is sent as a
#   question is written; whether it still waits when the program takes the signal is read from
#   the program's log.
set -u
program="$1"
. "$(dirname "$0")/lib.sh"
use_new_xdg
trap 'kill "$peer" 2>/dev/null; rm -rf "$root"' EXIT
export KORVANE_UI=headless KORVANE_HID=sim KORVANE_DEBUG=1
cat >"$root/devices.json" <<'JSON'
{"devices": [
  {"model": "keyboard", "port": 1},
  {"model": "mouse_receiver", "port": 2, "link_reply_ms": 60000},
  {"model": "receiver", "pid": 193, "port": 3, "link_reply_ms": 60000}]}
JSON
export KORVANE_SIM_DEVICES="$root/devices.json"
dir="$XDG_RUNTIME_DIR/VANTREL Keyboards RQ"
mkdir -p "$dir"
chmod 700 "$dir"

# The production tool: takes each frame the program sends it and logs when the model list came.
answers="$root/answers.log"
cat >"$root/tool.py" <<'PY'
import sys, time
from peer_frames import received
folder, log = sys.argv[1], sys.argv[2]
with open(log, "a") as f:
    f.write("ready\n")
for data in received(folder, "WorkTool"):
    if b"WM_COPYDATA" in data:
        with open(log, "a") as f:
            f.write("answer %.3f\n" % time.monotonic())
PY
PYTHONPATH="$app_tests_dir" PYTHONDONTWRITEBYTECODE=1 python3 "$root/tool.py" "$dir" "$answers" &
peer=$!
wait_for "$answers" "ready" || fail "the tool did not start"

log="$root/korvane.log"
"$program" >"$log" 2>&1 &
korvane=$!
wait_for "$log" "single instance: listening" || fail "the program does not listen"
# The start's own work (every model's pages) is not the receivers' and can take more than a
# second on a loaded machine: the questions begin once it is done.
wait_for "$log" "device pages: all built" 120 || fail "the pages were not all built"

# 120 questions, 250 ms apart: the receivers' link checks are retried all along.
link_questions() { grep -c '^04 .. .. aa ' "$log"; }
asked_before=$(link_questions)
# A question whose peer a loaded machine kept from sending its frame for the socket's read
# time-out after connecting is dropped by the program, which logs it ("peers too slow to send a
# frame"): that one was never the window's. Every other question is answered.
peer_python - "$dir/korvane.sock" "$answers" "$log" <<'PY' || fail "the window did not answer every question"
import re, sys, time
from peer_frames import frame, send
path, log, program_log = sys.argv[1], sys.argv[2], sys.argv[3]
query = frame("{4695579F-999A-41d4-9FAF-EFFCE93EBF18}", 0, 0)
began = time.monotonic()
for i in range(120):
    time.sleep(max(0.0, began + 0.25 * i - time.monotonic()))
    send(path, query)
# The window's answers, by its log (the tool's own receipt is the sender's business).
def answered():
    with open(program_log, encoding="utf-8", errors="replace") as f:
        return sum(1 for l in f if l.rstrip("\n") == "model list posted to the work tool")
def too_slow():
    with open(program_log, encoding="utf-8", errors="replace") as f:
        return sum(int(n) for n in re.findall(r"peers too slow to send a frame (\d+)", f.read()))
# However long a loaded machine makes it: the answers are waited for, not timed.
sent_last = time.monotonic()
while answered() + too_slow() < 120 and time.monotonic() < sent_last + 120:
    time.sleep(0.1)
print("%d answers to 120 questions, %d dropped as their peers were too slow to send" %
      (answered(), too_slow()))
sys.exit(0 if answered() + too_slow() >= 120 and answered() >= 100 else 1)
PY
# The program's log: each link question written to a receiver (a request "04 aa" under its
# heading) waits until its answer or its time-out ends the wait (a reply heading over nothing
# answered: zeros); each answer to the peer is a line of the window's.
python3 - "$log" <<'PY' || fail "the window answered only while no receiver was asked"
import sys
with open(sys.argv[1], encoding="utf-8", errors="replace") as f:
    lines = [l.rstrip("\n") for l in f]
waiting = answers = while_waiting = 0
for i, line in enumerate(lines):
    first = lines[i + 1] if i + 1 < len(lines) else ""
    if line == "命令:" and first.startswith("04 aa "):
        waiting += 1
    elif line == "返回:" and first.startswith("00 00 00 00 ") and waiting > 0:
        waiting -= 1
    elif line == "model list posted to the work tool":
        answers += 1
        while_waiting += 1 if waiting > 0 else 0
print("%d answers, %d of them while a receiver's link question waited" % (answers, while_waiting))
sys.exit(0 if answers >= 100 and 4 * while_waiting >= answers else 1)
PY

[ "$(link_questions)" -ge $((asked_before + 4)) ] ||
    fail "the receivers were asked for their link only $(($(link_questions) - asked_before)) times"
wait_for "$log" "device bar shown: 1 devices" 1 ||
    fail "the device bar did not show the keyboard alone"

# The next link question to a receiver, then the end while it waits for its answer.
asked=$(link_questions)
n=0
while [ "$(link_questions)" -le "$asked" ] && [ "$n" -lt 1200 ]; do
    sleep 0.05
    n=$((n + 1))
done
[ "$n" -lt 1200 ] || fail "no receiver was asked for its link"
began=$(date +%s%N)
kill -TERM "$korvane"
wait_exit "$korvane" 120
ended=$(( ($(date +%s%N) - began) / 1000000 ))
echo "the program ended $ended ms after SIGTERM"
[ "$exit_status" = 0 ] || fail "SIGTERM: exit $exit_status (want 0)"
# By the program's log: a question still waiting when the end began gives way; one that ended
# before (its time-out passed while a loaded machine kept the program from taking the signal)
# leaves nothing to give way.
python3 - "$log" <<'PY' || fail "the end waited for the receiver's answer"
import sys
with open(sys.argv[1], encoding="utf-8", errors="replace") as f:
    lines = [l.rstrip("\n") for l in f]
waiting = 0
for i, line in enumerate(lines):
    first = lines[i + 1] if i + 1 < len(lines) else ""
    if line == "命令:" and first.startswith("04 aa "):
        waiting += 1
    elif line == "返回:" and first.startswith("00 00 00 00 ") and waiting > 0:
        waiting -= 1
    elif line == "signal 15: ending":
        rest = lines[i + 1:]
        print("%d link questions waiting when the end began" % waiting)
        sys.exit(0 if waiting == 0 or "periodic question gave way" in rest else 1)
sys.exit(1)
PY
if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
fi
exit $status
