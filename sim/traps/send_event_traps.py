#!/usr/bin/python3
"""Has k71q-sim send one trap of every kind that the Event Viewer names.

Usage: send_event_traps.py CONTROL_SOCKET [ADDRESS:]PORT
       send_event_traps.py --print [ADDRESS:]PORT   (the control lines only)

CONTROL_SOCKET is the control= path of the sim's ready file; PORT is the
terminal's trap port. Each trap goes out through the sim's `trap` control
command, from the sim's agent socket, with ten INTEGER bindings b1..b10
chosen so that every column of the viewer's row has a value: b2 class,
b3 severity, b5 state (or place), b6 place, b7 kind, b8 second number,
b9 provisioning text, b10 PROV state.
"""
import socket
import sys

ENTERPRISE = "1.3.6.1.4.1.1713"
BINDING = "1.3.6.1.4.1.1713.1.2.3."

# specific trap -> (b5, b6, b7, b8, b9, b10)
ENTERPRISE_TRAPS = {
    0: (0, 0, 0, 0, 0, 0),        # NULL
    1: (2051, 1, 0, 0, 0, 0),     # FACTC: place from b5, threshold b6
    2: (3, 25, 2, 0, 0, 0),       # EQPTST: LCS3,LSM arrived
    3: (1, 2071, 1, 32, 0, 0),    # AIS vpi/vci
    4: (2, 2071, 1, 33, 0, 0),    # RDI
    5: (1, 90, 0, 0, 0, 0),       # TRLOS
    6: (1, 210, 3, 0, 0, 0),      # TRLOF
    7: (1, 70, 2, 0, 0, 0),       # TRLCD
    8: (1, 2071, 6, 0, 0, 0),     # PTAIS ds1AIS
    9: (1, 2071, 7, 0, 0, 0),     # PTRDI
    10: (1, 2071, 2, 0, 0, 0),    # PTDEG
    11: (1, 1011, 0, 0, 0, 0),    # LNLOS
    12: (1, 1011, 2, 0, 0, 0),    # LNLOF
    13: (2, 1011, 4, 0, 0, 0),    # LNLCD
    14: (0, 5, 0, 0, 0, 0),       # DBFAIL: MCS,MCP
    15: (1, 0, 12, 0, 0, 0),      # COLTF ConnId12
    16: (1, 1000, 3, 7, 0, 0),    # SVCONG
    17: (9, 0, 1, 0, 0, 0),       # ENVALM: MCS Fan Tray, state b7
    18: (4, 0, 0, 0, 0, 0),       # TRPRSW ProtGrpId4
    19: (1, 80, 0, 0, 0, 0),      # TRLOP
    20: (1, 80, 2, 0, 0, 0),      # TRCID
    21: (1, 80, 3, 0, 0, 0),      # SIGLBL
    22: (1, 80, 2, 0, 0, 0),      # TRBER
    23: (1, 2071, 3, 0, 0, 0),    # PTRATE
    24: (1, 1052, 0, 0, 2, 1),    # PROV: Prov. Fail, state b10
}


def trap_lines(target):
    for specific, (b5, b6, b7, b8, b9, b10) in sorted(ENTERPRISE_TRAPS.items()):
        yield command(target, 6, specific, [0, 1, 2, 0, b5, b6, b7, b8, b9, b10])
    for generic in range(6):  # coldStart .. egpNeighborLoss
        yield command(target, generic, 0, [0, 2, 3, 0, 0])


def command(target, generic, specific, values):
    words = ["trap", target, ENTERPRISE, str(generic), str(specific), "100"]
    for n, value in enumerate(values, 1):
        words += [BINDING + str(n), "INTEGER", str(value)]
    return " ".join(words)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    if sys.argv[1] == "--print":
        for line in trap_lines(sys.argv[2]):
            print(line)
        return 0
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(10)
        s.connect(sys.argv[1])
        stream = s.makefile("rw", encoding="ascii", newline="\n")
        for line in trap_lines(sys.argv[2]):
            stream.write(line + "\n")
            stream.flush()
            answer = stream.readline().strip()
            while answer not in ("ok",) and not answer.startswith("error"):
                answer = stream.readline().strip()
            if answer != "ok":
                print(answer, file=sys.stderr)
                return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
