#!/bin/sh
# peers.sh <program>: the running program and the user's other programs (a production tool, an
# audio companion, bystanders), each a peer program started here that listens on its socket in
# the runtime folder and logs the frames it receives.
# - Every listening peer hears that the program takes the lighting when it starts, also while a
#   bystander never accepts.
# - The production tool's query is answered with the 1024-byte model list (24 rows).
# - A query from another user, an oversize, an empty and an unknown block change nothing.
# - Beside another program that floods the socket from four processes, the tool's 50 queries are
#   answered, ten second starts bring the window to the front, and the log grows by a line a second.
# - At its end the program tells the audio companion 2, 4, 5.
set -u
program="$1"
. "$(dirname "$0")/lib.sh"
use_new_xdg
export KORVANE_UI=headless KORVANE_HID=sim KORVANE_DEBUG=1
dir="$XDG_RUNTIME_DIR/VANTREL Keyboards RQ"
mkdir -p "$dir"
chmod 700 "$dir"

# The peer program: listens on the named sockets and writes one line per frame received:
# "<socket> <name> <wParam> <lParam> <data length> <first five int32 of the data>"; a socket
# named "stalled" listens and never accepts.
cat >"$root/peer.py" <<'PY'
import os, socket, struct, sys, threading
from peer_frames import received
folder, log = sys.argv[1], sys.argv[2]
lock = threading.Lock()
def serve(name):
    if name == "stalled":
        s = socket.socket(socket.AF_UNIX)
        s.bind(os.path.join(folder, name))
        s.listen(0)
        threading.Event().wait()
    for data in received(folder, name):
        while len(data) >= 28:
            magic, nlen, w, l, dlen = struct.unpack("<IIQQI", data[:28])
            nm = data[28:28 + nlen].decode()
            body = data[28 + nlen:28 + nlen + dlen]
            data = data[28 + nlen + dlen:]
            ints = list(struct.unpack("<%di" % (len(body) // 4), body[:len(body) // 4 * 4]))[:5]
            with lock, open(log, "a") as f:
                f.write("%s %s %d %d %d %s\n" % (name.replace(" ", "_"), nm, w, l, len(body),
                                                   ",".join(map(str, ints))))
for n in ["WorkTool", "VANTREL Keyboards RQAudioRecord", "bystander", "stalled"]:
    threading.Thread(target=serve, args=(n,), daemon=True).start()
with open(log, "a") as f:
    f.write("ready\n")
threading.Event().wait()
PY
peer_log="$root/peer.log"
PYTHONPATH="$app_tests_dir" PYTHONDONTWRITEBYTECODE=1 python3 "$root/peer.py" "$dir" "$peer_log" &
peer=$!
wait_for "$peer_log" "ready" || fail "the peer program did not start"

log="$root/korvane.log"
"$program" >"$log" 2>&1 &
korvane=$!
wait_for "$log" "single instance: listening" || fail "the program does not listen"
taken="{4695579F-999A-41d4-9FAF-EFFCE93EBF16}"
# Each socket has a thread of its own in the peer program: the lines come in no fixed order.
wait_for "$peer_log" "bystander $taken 1 1" || fail "the bystander did not hear the lighting taken"
wait_for "$peer_log" "^WorkTool $taken 1 1" || fail "the tool did not hear the lighting taken"

socket="$dir/korvane.sock"
peer_python - "$socket" <<'PY' || fail "the sending peers could not be run"
import os, sys
from peer_frames import frame, send, send_as_other_user
path = sys.argv[1]
query = frame("{4695579F-999A-41d4-9FAF-EFFCE93EBF18}", 0, 0)
if os.geteuid() == 0 and send_as_other_user(path, query) != 0:
    sys.exit("the other user could not connect")
send(path, frame("WM_COPYDATA", 0, 1, bytes(5000)))   # oversize
send(path, frame("WM_COPYDATA", 0, 1))                # empty block
send(path, frame("WM_COPYDATA", 0, 99, bytes(24)))    # a kind nobody takes
send(path, frame("Korvane_Unknown", 1, 1))
send(path, query)
PY
wait_for "$peer_log" "^WorkTool WM_COPYDATA 0 5 1024 2,3,0,2,24" ||
    fail "the tool did not get the model list"
sleep 1
[ "$(grep -c '^WorkTool WM_COPYDATA' "$peer_log")" = 1 ] ||
    fail "the tool got more than the one answer its own user asked for"
wait_for "$log" "ipc: dropped:.*broken frames [1-9]" || fail "the oversize frame was not dropped"
# A name the program does not take is dropped before it is queued.
wait_for "$log" "ipc: dropped:.*messages of unknown names 1" ||
    fail "the unknown message was not dropped"
if [ "$(id -u)" -eq 0 ]; then
    wait_for "$log" "peers of other users [1-9][0-9]* (the last of user 65534)" ||
        fail "the other user was not dropped"
fi
kill -0 "$korvane" 2>/dev/null || fail "the program died of its peers"

# Another program of the user floods the socket from four processes at once: one connects and
# hangs up without pause, one holds its connections open, two send bursts of frames (names the
# program does not take, and the update progress, which it does). Meanwhile the tool sends 50
# queries one after another and the program is started again ten times: nearly all queries are
# answered, every second start's request to come to the front takes effect, and the flood's
# drops cost the log a line a second. (bench_ipc holds the timing claims.)
peer_python - "$socket" "$peer_log" "$log" "$program" <<'PY' || fail "the flood crowded out the program's messages"
import os, re, signal, socket, subprocess, sys, time
from peer_frames import frame
path, log, program_log, program = sys.argv[1:5]
def flooder(kind):
    pid = os.fork()
    if pid != 0:
        return pid
    unknown = b"".join(frame("Flood_%d" % i, 0, 1) for i in range(64))
    known = b"".join(frame("{4695579F-999A-41d4-9FAF-EFFCE93EBF15}", 1, i) for i in range(64))
    held = []
    while True:
        s = socket.socket(socket.AF_UNIX)
        try:
            s.connect(path)
            if kind == "unknown":
                s.sendall(unknown)
            elif kind == "known":
                s.sendall(known)
        except OSError:
            s.close()
            continue
        if kind == "hold":
            held.append(s)
            if len(held) > 400:
                held.pop(0).close()
        else:
            s.close()
def answers():
    with open(log) as f:
        return sum(1 for line in f if line.startswith("WorkTool WM_COPYDATA 0 5 1024"))
def program_lines():
    with open(program_log, encoding="utf-8", errors="replace") as f:
        return f.read().splitlines()
def program_bytes():
    return os.path.getsize(program_log)
def brought():
    return sum(1 for line in program_lines() if re.search("软件标示 [0-9]*，0 1", line))
lines_before = len(program_lines())
bytes_before = program_bytes()
began = time.monotonic()
flooders = [flooder(k) for k in ("churn", "hold", "unknown", "known")]
time.sleep(0.5)
query = frame("{4695579F-999A-41d4-9FAF-EFFCE93EBF18}", 0, 0)
answered = 0
for i in range(50):
    before = answers()
    s = socket.socket(socket.AF_UNIX)
    s.connect(path)
    s.sendall(query)
    s.close()
    end = time.monotonic() + 3
    while answers() == before and time.monotonic() < end:
        time.sleep(0.005)
    answered += answers() > before
fronts = 0
for i in range(10):
    before = brought()
    subprocess.run([program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    end = time.monotonic() + 5
    while brought() == before and time.monotonic() < end:
        time.sleep(0.01)
    fronts += brought() > before
for pid in flooders:
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
seconds = time.monotonic() - began
time.sleep(1.5)
added = program_lines()[lines_before:]
grown = program_bytes() - bytes_before
drop_lines = sum(1 for line in added if line.startswith("ipc:"))
print("%d of 50 queries answered, %d of 10 second starts brought the window to the front, "
      "%d lines of drops and %d bytes of log in all in %.0f s of flood"
      % (answered, fronts, drop_lines, grown, seconds))
ok = answered >= 45 and fronts == 10
# The flood's drops cost a line a second; no line a frame (the program's own work logs beside
# them, a few kB a second at most).
ok = ok and drop_lines <= seconds + 3 and grown < 256 * 1024 and \
    not any("peer message" in line for line in added)
sys.exit(0 if ok else 1)
PY
kill -0 "$korvane" 2>/dev/null || fail "the program died of the flood"

kill -TERM "$korvane"
wait_exit "$korvane" 30
[ "$exit_status" = 0 ] || fail "the program ended with $exit_status (want 0)"
commands=$(grep "^VANTREL_Keyboards_RQAudioRecord {4695579F-999A-41d4-9FAF-EFFCE93EBE19}" \
    "$peer_log" | cut -d' ' -f3 | tr '\n' ' ')
[ "$commands" = "2 4 5 " ] || fail "the audio companion heard '$commands' at the end (want 2 4 5)"

kill "$peer" 2>/dev/null
wait "$peer" 2>/dev/null
if [ "$status" -ne 0 ]; then
    echo "--- program"
    cat "$log"
    echo "--- peers"
    cat "$peer_log"
fi
rm -rf "$root"
exit $status
