#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and runs the installed terminal
# against the installed k71q-sim: every machine-key check passes with the hive
# the install step wrote, the first load ends, and regsvr -u removes the slot
# control's keys again.
#   usage: InstallTest.sh BUILD_DIR INSTALL_PREFIX
set -uo pipefail
build=$1 prefix=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/k71q-install.XXXXXX")
dest=$work/dest
root=$dest$prefix
sim_pid="" xvfb_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

DESTDIR=$dest cmake --install "$build" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install"; }

# The layout.
libdir=$(find "$root" -name libk71qplatform.so -printf '%h\n' -quit)
[ -n "$libdir" ] || fail "no platform library installed"
case "$libdir" in */k71q) ;; *) fail "libraries not in a k71q folder: $libdir" ;; esac
for f in bin/PelmTerminal bin/regsvr bin/k71q-sim include/Obshell.h include/Mibwire.h include/ZTSum.h \
         include/ZTBckRst.h share/applications/pelmterminal.desktop \
         share/icons/hicolor/48x48/apps/pelmterminal.png share/icons/hicolor/128x128/apps/pelmterminal.png \
         share/icons/hicolor/scalable/apps/pelmterminal.svg share/k71q-sim/k71q_ftpd.py; do
  [ -e "$root/$f" ] || fail "missing $f"
done
for l in libQKSLOT.so libZTSum.so libZTBckRst.so libObshell.so libMibwire.so; do
  [ -e "$libdir/$l" ] || fail "missing $l"
done
hive=$(find "$dest" -name machine.reg -print -quit)
[ -n "$hive" ] || fail "no machine hive installed"
final_lib=${libdir#"$dest"}/libQKSLOT.so
grep -qF "\"$final_lib\"" "$hive" || fail "the hive does not register $final_lib"
grep -qF "$dest" "$hive" && fail "the hive names the DESTDIR"
grep -qi 'Services\\SNMP\]' "$hive" || fail "no SNMP service key"
grep -qi 'RASMAN\\PPP\]' "$hive" || fail "no RAS PPP key"
# Every installed file is in the manifest, the hive included.
grep -qF "machine.reg" "$build/install_manifest.txt" || fail "the hive is not in the install manifest"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/share/applications/pelmterminal.desktop" || fail "desktop-file-validate"
fi

# The installed simulator on ephemeral ports.
export K71Q_PORTS=snmp=0,trap=0
env -u K71Q_MACHINE_REGISTRY "$root/bin/k71q-sim" --ready "$work/sim.ready" >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 1 300); do [ -s "$work/sim.ready" ] && break; sleep 0.1; done
[ -s "$work/sim.ready" ] || { cat "$work/sim.log"; fail "k71q-sim did not start"; }
snmp_port=$(sed -n 's/^snmp=//p' "$work/sim.ready")
control=$(sed -n 's/^control=//p' "$work/sim.ready")

# The installed terminal with an empty user hive and no machine-hive override:
# it must find the hive that the install step wrote beside its prefix.
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "SKIP: Xvfb or xdotool missing"; exit 77; }
# Xvfb picks a free display (a guessed number can be another test's) and
# writes it once it accepts connections, however long a loaded machine takes.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 1200); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; fail "Xvfb's display did not come up"; }
export DISPLAY=":$(sed -n 1p "$work/display")"
unset QT_QPA_PLATFORM K71Q_MACHINE_REGISTRY
export K71Q_USER_REGISTRY=$work/user.reg
export K71Q_PORTS=snmp=$snmp_port,trap=0
"$root/bin/PelmTerminal" -Embedding >"$work/terminal.log" 2>&1 &
term_pid=$!
# Answer the Connection Dialog: Ethernet, 127.0.0.1, OK.
win=""
for _ in $(seq 1 600); do
  win=$(xdotool search --onlyvisible --name '^Connection Dialog$' 2>/dev/null | sed -n 1p)
  [ -n "$win" ] && break
  kill -0 "$term_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$win" ] || { cat "$work/terminal.log"; fail "no Connection Dialog (a machine-key check failed?)"; }
xdotool windowfocus --sync "$win" key Down key Tab type 127.0.0.1
xdotool key --window "$win" Return
status=124
for _ in $(seq 1 1200); do
  if ! kill -0 "$term_pid" 2>/dev/null; then wait "$term_pid"; status=$?; break; fi
  sleep 0.1
done
[ "$status" = 124 ] && kill "$term_pid" 2>/dev/null
[ "$status" = 0 ] || { cat "$work/terminal.log"; fail "PelmTerminal ended with $status"; }
log=$(/usr/bin/python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX); s.settimeout(10); s.connect(sys.argv[1])
s.sendall(b"log\n"); data = b""
while not data.endswith(b"ok\n"):
    chunk = s.recv(65536)
    if not chunk: break
    data += chunk
print(data.decode())' "$control")
# The first load read the node's version and then its shelves.
# (grep reads here-strings: from a pipe, grep -q's early exit could kill the
# writer with SIGPIPE and fail the check under pipefail.)
grep -q ' get .*1\.3\.6\.1\.4\.1\.1713\.1\.1\.1\.1\.16\.0' <<<"$log" || { sed -n 1,10p <<<"$log"; fail "no version read"; }
[ "$(grep -c ' get ' <<<"$log")" -gt 10 ] || fail "the first load did not go past the version"

# Unregistering the installed slot control removes its keys.
K71Q_MACHINE_REGISTRY=$hive "$root/bin/regsvr" -u "$libdir/libQKSLOT.so" >/dev/null || fail "regsvr -u"
grep -qi 'QKSLOT' "$hive" && fail "regsvr -u left the slot control's keys"
grep -qi 'Services\\SNMP\]' "$hive" || fail "regsvr -u removed the SNMP key"
echo "PASS"
