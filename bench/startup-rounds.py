"""Rounds of the start-up benchmark (run by bench/run-startup-bench).

Each round starts PelmTerminal with its start-up trace on and waits until its
main window is viewable (mapped, not only created), then splits the path with
the terminal's time-stamped lines and the node's request log.
  usage: startup-rounds.py BIN SIM_SOCKET SNMP_PORT ROUNDS STATE_DIR
"""
import os
import re
import socket
import subprocess
import sys
import time

bin_dir, sim_socket, snmp_port, rounds, state = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
# The main window by its own name; the wait dialog carries the application's
# name only in its class, and the toolkit's 1x1 leader window is never mapped.
FRAME = re.compile(r'^\s*(0x[0-9a-f]+) "Pelm Application[^"]*":')


def control(line):
    """One line to the node's control channel; its answer without the final ok."""
    s = socket.socket(socket.AF_UNIX)
    s.settimeout(20)
    s.connect(sim_socket)
    s.sendall((line + "\n").encode())
    data = b""
    while not (data.endswith(b"ok\n") or b"error" in data):
        chunk = s.recv(65536)
        if not chunk:
            break
        data += chunk
    s.close()
    return data.decode().splitlines()[:-1]


def ber(tag, content):
    assert len(content) < 128
    return bytes([tag, len(content)]) + content


def probe_ms():
    """Wall time (ms) of a GET the node logs: maps the log's clock onto ours."""
    oid = ber(0x06, bytes([0x2B, 6, 1, 2, 1, 1, 1, 0]))
    pdu = ber(0xA0, ber(0x02, b"\x01") + ber(0x02, b"\x00") + ber(0x02, b"\x00") + ber(0x30, ber(0x30, oid + b"\x05\x00")))
    message = ber(0x30, ber(0x02, b"\x00") + ber(0x04, b"kestra") + pdu)
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.settimeout(5)
    sent = time.time()
    s.sendto(message, ("127.0.0.1", snmp_port))
    s.recv(65536)
    answered = time.time()
    s.close()
    return (sent + answered) / 2 * 1000


def log_times():
    """The logged requests' times (ms since the node started), oldest first."""
    return [int(line.split()[1]) for line in control("log") if line.strip()]


def frame_windows():
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    return [m.group(1) for m in map(FRAME.match, tree.splitlines()) if m]


def is_main_window(window, pid):
    """A window seen by its name in the tree is the main window only when,
    read after it is viewable, it still has that name and the terminal of
    this round made it: a window's name in the tree may be one it had before
    its title came (the toolkit first gives a new window, the wait dialog
    too, the application's name), and another program's window is not ours."""
    if not viewable(window):
        return False
    out = subprocess.run(["xprop", "-id", window, "_NET_WM_PID", "_NET_WM_NAME"], capture_output=True, text=True).stdout
    owner = re.search(r"^_NET_WM_PID\(CARDINAL\) = (\d+)$", out, re.M)
    name = re.search(r'^_NET_WM_NAME\(UTF8_STRING\) = "(.*)"$', out, re.M)
    return bool(owner and int(owner.group(1)) == pid and name and name.group(1).startswith("Pelm Application"))


def viewable(window):
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    return "Map State: IsViewable" in info


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS"):
                return int(line.split()[1])
    return 0


# The terminal's steps that the columns need (K71Q_STARTUP_TRACE).
STEPS = ["load-done", "wait-open", "wait-floor", "wait-end"]
incomplete = 0
print(f"{'round':<6}{'start_ms':>9}{'tree_ms':>9}{'req_ms':>8}{'load_ms':>8}{'floor_ms':>9}{'wait_ms':>8}"
      f"{'show_ms':>8}{'walk_ms':>8}{'ratio':>7}{'rss_kib':>9}{'requests':>9}")
for round_no in range(1, rounds + 1):
    control("clear-log")
    probe_wall = probe_ms()
    trace_path = os.path.join(state, f"trace{round_no}")
    env = dict(os.environ, K71Q_PORTS=f"snmp={snmp_port},trap=0", K71Q_STARTUP_TRACE="1")
    with open(trace_path, "w") as trace:
        t0 = time.time() * 1000
        term = subprocess.Popen([os.path.join(bin_dir, "PelmTerminal")], env=env, stderr=trace, stdout=subprocess.DEVNULL)
    tree_at = shown_at = None
    deadline = time.time() + 60
    while shown_at is None and time.time() < deadline and term.poll() is None:
        windows = frame_windows()
        if windows and tree_at is None:
            tree_at = time.time() * 1000
        if any(is_main_window(w, term.pid) for w in windows):
            shown_at = time.time() * 1000
            if os.environ.get("STARTUP_SHOT"):
                subprocess.run(["import", "-window", "root", f"{os.environ['STARTUP_SHOT']}{round_no}.png"])
        else:
            time.sleep(0.005)
    if shown_at is None:
        sys.exit("the main window did not become viewable")
    rss = rss_kib(term.pid)
    requests = int(control("count")[0])
    term.terminate()
    term.wait()
    w0 = time.time() * 1000
    subprocess.run(["snmpwalk", "-v1", "-c", "kestra", "-r", "0", "-t", "5", "-On",
                    f"127.0.0.1:{snmp_port}", "1.3.6.1.4.1.1713"], stdout=subprocess.DEVNULL, check=True)
    walk = time.time() * 1000 - w0

    stamps = {}
    with open(trace_path) as trace:
        for line in trace:
            m = re.match(r"startup (\S+) ([0-9.]+)$", line.strip())
            if m and m.group(1) not in stamps:
                stamps[m.group(1)] = float(m.group(2))
    seen = list(stamps)
    times = log_times()
    # The probe is the log's first line, the terminal's first request the second.
    first_request = probe_wall + (times[1] - times[0]) if len(times) > 1 else float("nan")
    stamps["first-request"] = first_request
    stamps["viewable"] = shown_at
    missing = [step for step in STEPS if step not in stamps]

    def span(first, last, width):
        if first in missing or last in missing:
            return f"{'-':>{width}}"
        return f"{stamps[last] - stamps[first]:>{width}.0f}"

    start = shown_at - t0
    print(f"{round_no:<6}{start:>9.0f}{tree_at - t0:>9.0f}{first_request - t0:>8.0f}"
          f"{span('first-request', 'load-done', 8)}{span('wait-open', 'wait-floor', 9)}"
          f"{span('wait-open', 'wait-end', 8)}{span('wait-end', 'viewable', 8)}"
          f"{walk:>8.0f}{start / walk:>7.2f}{rss:>9}{requests - 1:>9}")
    if missing:
        print(f"      round {round_no}: the terminal's trace lacks {', '.join(missing)}; it has {', '.join(seen) or 'nothing'}")
        incomplete += 1
print("start_ms = launch to the main window viewable (mapped); tree_ms = launch to a window of its name in the X tree")
print("req_ms = launch to the first SNMP request (node's log); load_ms = first request to the first load's end")
print("floor_ms = the wait dialog's floor (101 ticks of its 5 ms timer); wait_ms = the wait dialog open to its end")
print("show_ms = the wait dialog's end to the main window viewable")
print("ratio = start_ms / snmpwalk of 1.3.6.1.4.1.1713 in the same run (walk_ms)")
if incomplete:
    sys.exit(f"{incomplete} of {rounds} rounds lack a step of the terminal's trace: their columns show -")
