"""Rounds of the start-up benchmark (run by bench/run-startup-bench).

Each round starts PelmTerminal twice with its start-up trace on and takes the
moment its main window becomes viewable (mapped, not only created). In both
starts one X client (startup_window_watch) follows the server's events and
reads that moment; the second start is also read the old way, xwininfo and
xprop every 5 ms, and the two starts take turns at going first. The first
start's path is split with the terminal's time-stamped lines and the node's
request log. Whatever way a round ends, it stops the processes it started.
  usage: startup-rounds.py BIN SIM_SOCKET SNMP_PORT ROUNDS STATE_DIR
"""
import contextlib
import math
import os
import re
import select
import signal
import socket
import statistics
import subprocess
import sys
import time

bin_dir, sim_socket, snmp_port, rounds, state = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
# The main window's name. The wait dialog carries the application's name only
# in its class, and the toolkit's 1x1 leader window is never mapped.
MAIN_NAME = "Pelm Application"
FRAME = re.compile(r'^\s*(0x[0-9a-f]+) "Pelm Application[^"]*":')
WINDOW_WAIT_S = 60
# Tries of a peer (the node's control channel, its agent, snmpwalk) before the
# bench names it and stops: a late answer on a loaded machine is asked again.
TRIES = 3
# Request ids of the clock probes, one a try, far from the terminal's own.
PROBE_ID = 0x7F000000
WALK = ["snmpwalk", "-v1", "-c", "kestra", "-r", "0", "-t", "5", "-On", f"127.0.0.1:{snmp_port}", "1.3.6.1.4.1.1713"]


class BenchError(Exception):
    """A peer or a step that failed for good: the bench names it and exits 1."""


def now_ms():
    return time.time() * 1000


STOP_SIGNALS = {signal.SIGINT, signal.SIGTERM, signal.SIGHUP}


def on_signal(_signo, _frame):
    # The rounds' clean-up runs once, undisturbed by a second signal.
    for signo in STOP_SIGNALS:
        signal.signal(signo, signal.SIG_IGN)
    raise KeyboardInterrupt


def stop(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


@contextlib.contextmanager
def stopped_at_end(proc):
    """The process, stopped when the block is left in whatever way."""
    try:
        yield proc
    finally:
        # A signal in the middle of the stop would leave the process running:
        # it is held until the process has ended.
        held = signal.pthread_sigmask(signal.SIG_BLOCK, STOP_SIGNALS)
        try:
            if proc.stdin:
                with contextlib.suppress(OSError):
                    proc.stdin.close()
            stop(proc)
        finally:
            signal.pthread_sigmask(signal.SIG_SETMASK, held)


def control(line, valid=lambda answer: True):
    """One line to the node's control channel; its answer without the final
    ok. A broken connection or an answer without its ok, or one that `valid`
    refuses, is asked again; an error from the node is not."""
    problem = ""
    for _ in range(TRIES):
        data = b""
        try:
            with socket.socket(socket.AF_UNIX) as s:
                s.settimeout(20)
                s.connect(sim_socket)
                s.sendall((line + "\n").encode())
                while not (data.endswith(b"ok\n") or data.startswith(b"error")):
                    chunk = s.recv(65536)
                    if not chunk:
                        break
                    data += chunk
        except OSError as e:
            problem = str(e)
            continue
        answer = data.decode(errors="replace").splitlines()
        if answer and answer[-1].startswith("error"):
            raise BenchError(f"the node refused the control command {line!r}: {answer[-1]}")
        if answer and answer[-1] == "ok" and valid(answer[:-1]):
            return answer[:-1]
        problem = f"the answer {data.decode(errors='replace')!r}"
    raise BenchError(f"the node's control channel failed {TRIES} times on {line!r}, the last with {problem}")


def request_count():
    return int(control("count", lambda answer: len(answer) == 1 and answer[0].isdigit())[0])


def ber(tag, content):
    assert len(content) < 128
    return bytes([tag, len(content)]) + content


def probe():
    """Wall time (ms) of a GET the node logs, and its request id: maps the
    log's clock onto ours. One without an answer is sent again from a new
    socket with a new id, so that a late answer cannot be taken for it."""
    oid = ber(0x06, bytes([0x2B, 6, 1, 2, 1, 1, 1, 0]))
    for attempt in range(1, TRIES + 1):
        request_id = PROBE_ID + attempt
        pdu = ber(0xA0, ber(0x02, request_id.to_bytes(4, "big")) + ber(0x02, b"\x00") + ber(0x02, b"\x00")
                  + ber(0x30, ber(0x30, oid + b"\x05\x00")))
        message = ber(0x30, ber(0x02, b"\x00") + ber(0x04, b"kestra") + pdu)
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.settimeout(5)
            sent = now_ms()
            s.sendto(message, ("127.0.0.1", snmp_port))
            try:
                s.recv(65536)
            except OSError:
                continue
            return (sent + now_ms()) / 2, request_id
    raise BenchError(f"the node at 127.0.0.1:{snmp_port} did not answer a GET of sysDescr in {TRIES} tries of 5 s")


def read_log(probe_wall, probe_id):
    """From the node's request log: the wall time (ms) of the terminal's first
    request, the first one logged after the probe that was answered, other
    probes left out; and how many probes the node logged."""
    logged = []
    for line in control("log"):
        fields = line.split()
        if len(fields) >= 5 and fields[4].startswith("id="):
            logged.append((int(fields[4][3:]), int(fields[1])))
    probes = range(PROBE_ID + 1, PROBE_ID + TRIES + 1)
    first = math.nan
    for k, (request_id, at) in enumerate(logged):
        if request_id == probe_id:
            later = [t for i, t in logged[k + 1:] if i not in probes]
            first = probe_wall + later[0] - at if later else math.nan
    return first, sum(1 for i, _ in logged if i in probes)


def watcher_lines(watcher, term, deadline):
    """The watcher's lines, split in words, as they come, until the deadline
    or the terminal's end. Read from the pipe itself: a buffered reader would
    hide a second line that came with the first from select."""
    pending = b""
    while time.time() < deadline and term.poll() is None:
        if not select.select([watcher.stdout], [], [], 0.25)[0]:
            continue
        chunk = os.read(watcher.stdout.fileno(), 4096)
        if not chunk:
            raise BenchError(f"the window watcher ended (exit {watcher.wait()})")
        pending += chunk
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            yield line.decode().split()


def frame_windows():
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True, timeout=10).stdout
    return [m.group(1) for m in map(FRAME.match, tree.splitlines()) if m]


def is_main_window(window, pid):
    """A window seen by its name in the tree is the main window only when,
    read after it is viewable, it still has that name and the terminal of
    this round made it: a window's name in the tree may be one it had before
    its title came (the toolkit first gives a new window, the wait dialog
    too, the application's name), and another program's window is not ours."""
    if not viewable(window):
        return False
    out = subprocess.run(["xprop", "-id", window, "_NET_WM_PID", "_NET_WM_NAME"],
                         capture_output=True, text=True, timeout=10).stdout
    owner = re.search(r"^_NET_WM_PID\(CARDINAL\) = (\d+)$", out, re.M)
    name = re.search(r'^_NET_WM_NAME\(UTF8_STRING\) = "(.*)"$', out, re.M)
    return bool(owner and int(owner.group(1)) == pid and name and name.group(1).startswith(MAIN_NAME))


def viewable(window):
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True, timeout=10).stdout
    return "Map State: IsViewable" in info


def polled_main_window(term, deadline):
    """The old way: the moment the main window is seen viewable by looking
    at the window tree every 5 ms, two to three processes a look."""
    while time.time() < deadline and term.poll() is None:
        if any(is_main_window(w, term.pid) for w in frame_windows()):
            return now_ms()
        time.sleep(0.005)
    return None


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS"):
                return int(line.split()[1])
    return 0


def start(round_no, poll_old_way):
    """One start of the terminal: launch, the watcher's readings, and for the
    old way its reading too; the terminal's memory, requests and trace."""
    control("clear-log")
    probe_wall, probe_id = probe()
    trace_path = os.path.join(state, f"trace{round_no}{'-old' if poll_old_way else ''}")
    env = dict(os.environ, K71Q_PORTS=f"snmp={snmp_port},trap=0", K71Q_STARTUP_TRACE="1")
    result = {}
    watch = [os.path.join(bin_dir, "startup_window_watch"), MAIN_NAME]
    with stopped_at_end(subprocess.Popen(watch, stdin=subprocess.PIPE, stdout=subprocess.PIPE)) as watcher:
        if next(watcher_lines(watcher, watcher, time.time() + 10), None) != ["ready"]:
            raise BenchError("the window watcher did not say it was ready within 10 s")
        with open(trace_path, "w") as trace:
            result["t0"] = now_ms()
            with stopped_at_end(subprocess.Popen([os.path.join(bin_dir, "PelmTerminal")], env=env, stderr=trace,
                                                 stdout=subprocess.DEVNULL)) as term:
                watcher.stdin.write(f"{term.pid}\n".encode())
                watcher.stdin.flush()
                deadline = time.time() + WINDOW_WAIT_S
                if poll_old_way:
                    result["polled"] = polled_main_window(term, deadline)
                for words in watcher_lines(watcher, term, deadline):
                    result[words[0]] = float(words[1])
                    if words[0] == "viewable":
                        break
                if (poll_old_way and result["polled"] is None) or "viewable" not in result:
                    ended = term.poll()
                    how = f"the terminal ended (exit {ended})" if ended is not None else f"not within {WINDOW_WAIT_S} s"
                    way = "the old way's look" if poll_old_way and result["polled"] is None else "the window watcher"
                    raise BenchError(f"round {round_no}: the main window did not become viewable to {way}: {how}")
                if not poll_old_way and os.environ.get("STARTUP_SHOT"):
                    subprocess.run(["import", "-window", "root", f"{os.environ['STARTUP_SHOT']}{round_no}.png"], timeout=30)
                result["rss"] = rss_kib(term.pid)
                requests = request_count()
    result["first-request"], probes = read_log(probe_wall, probe_id)
    result["requests"] = requests - probes
    result["trace"] = trace_path
    return result


def walk_ms(round_no):
    """snmpwalk of the node's enterprise subtree, timed. A walk that fails
    (one late answer ends it) is walked again whole, so that the time is
    always one clean walk's; one that fails every time is named."""
    problem = ""
    for _ in range(TRIES):
        if problem:
            print(f"      round {round_no}: the peer failed, {problem}; walked again")
        started = now_ms()
        try:
            done = subprocess.run(WALK, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=120)
        except OSError as e:
            raise BenchError(f"the peer {' '.join(WALK)} did not start: {e}")
        except subprocess.TimeoutExpired:
            problem = "no end within 120 s"
            continue
        if done.returncode == 0:
            return now_ms() - started
        said = done.stderr.strip().splitlines()
        problem = f"exit {done.returncode}" + (f" ({said[-1]})" if said else "")
    raise BenchError(f"the peer {' '.join(WALK)} failed {TRIES} times, the last with {problem}")


def trace_stamps(path):
    stamps = {}
    with open(path) as trace:
        for line in trace:
            m = re.match(r"startup (\S+) ([0-9.]+)$", line.strip())
            if m and m.group(1) not in stamps:
                stamps[m.group(1)] = float(m.group(2))
    return stamps


# The terminal's steps that the columns need (K71Q_STARTUP_TRACE).
STEPS = ["load-done", "wait-open", "wait-floor", "wait-end"]


def run_rounds():
    incomplete = 0
    figures = []
    print(f"{'round':<6}{'start_ms':>9}{'tree_ms':>9}{'req_ms':>8}{'load_ms':>8}{'floor_ms':>9}{'wait_ms':>8}"
          f"{'show_ms':>8}{'walk_ms':>8}{'ratio':>7}{'rss_kib':>9}{'requests':>9}{'old_ms':>8}{'oldw_ms':>8}"
          f"{'old_ratio':>10}")
    for round_no in range(1, rounds + 1):
        # The two starts take turns at going first.
        if round_no % 2:
            new, old = start(round_no, False), start(round_no, True)
        else:
            old, new = start(round_no, True), start(round_no, False)
        walk = walk_ms(round_no)

        stamps = trace_stamps(new["trace"])
        seen = list(stamps)
        stamps["first-request"] = new["first-request"]
        stamps["viewable"] = new["viewable"]
        missing = [step for step in STEPS if step not in stamps]

        def span(first, last, width):
            if first in missing or last in missing:
                return f"{'-':>{width}}"
            return f"{stamps[last] - stamps[first]:>{width}.0f}"

        t0 = new["t0"]
        start_ms, old_ms, oldw_ms = new["viewable"] - t0, old["polled"] - old["t0"], old["viewable"] - old["t0"]
        figures.append((start_ms, old_ms, oldw_ms, walk))
        print(f"{round_no:<6}{start_ms:>9.0f}{new['named'] - t0:>9.0f}{new['first-request'] - t0:>8.0f}"
              f"{span('first-request', 'load-done', 8)}{span('wait-open', 'wait-floor', 9)}"
              f"{span('wait-open', 'wait-end', 8)}{span('wait-end', 'viewable', 8)}"
              f"{walk:>8.0f}{start_ms / walk:>7.2f}{new['rss']:>9}{new['requests']:>9}"
              f"{old_ms:>8.0f}{oldw_ms:>8.0f}{old_ms / walk:>10.2f}", flush=True)
        if missing:
            print(f"      round {round_no}: the terminal's trace lacks {', '.join(missing)}; it has {', '.join(seen) or 'nothing'}")
            incomplete += 1
    print("start_ms = launch to the main window viewable (mapped), read by one X client from the server's events")
    print("tree_ms = launch to a window of the terminal's with the main window's name in the X tree")
    print("req_ms = launch to the first SNMP request (node's log); load_ms = first request to the first load's end")
    print("floor_ms = the wait dialog's floor (101 ticks of its 5 ms timer); wait_ms = the wait dialog open to its end")
    print("show_ms = the wait dialog's end to the main window viewable")
    print("ratio = start_ms / snmpwalk of 1.3.6.1.4.1.1713 in the same run (walk_ms)")
    print("old_ms = the old measure, in a second start of the round: launch to the main window viewable, read with")
    print("         xwininfo and xprop every 5 ms; oldw_ms = the X client's reading of that same start;"
          " old_ratio = old_ms / walk_ms")
    medians = [statistics.median(column) for column in zip(*figures)]
    if medians:
        print(f"medians over {rounds} rounds: start_ms {medians[0]:.0f} (ratio {medians[0] / medians[3]:.2f}),"
              f" old_ms {medians[1]:.0f} (ratio {medians[1] / medians[3]:.2f}), oldw_ms {medians[2]:.0f},"
              f" walk_ms {medians[3]:.0f}")
    if incomplete:
        raise BenchError(f"{incomplete} of {rounds} rounds lack a step of the terminal's trace: their columns show -")


def main():
    for signo in STOP_SIGNALS:
        signal.signal(signo, on_signal)
    try:
        run_rounds()
    except BenchError as e:
        print(f"startup bench: {e}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        print("startup bench: stopped; the terminal of the round is stopped too", file=sys.stderr)
        return 130
    return 0


if __name__ == "__main__":
    sys.exit(main())
