#!/usr/bin/env bash
# Builds the Debian packages in the build folder and checks them: the files
# of the install layout are in them and lintian reports no error.
#   usage: PackageTest.sh BUILD_DIR
set -uo pipefail
build=$1
fail() { echo "FAIL: $*"; exit 1; }
# Whether a text holds a fixed string. grep reads a here-string, not a pipe:
# grep -q stops at its first match, and under pipefail a writer that the pipe's
# closing kills (SIGPIPE) would fail the check.
has() { grep -qF -- "$2" <<<"$1"; }
command -v dpkg-deb >/dev/null || { echo "SKIP: dpkg-deb missing"; exit 77; }
out=$build/packages
rm -rf "$out" && mkdir -p "$out"
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; fail "cpack"; }
terminal=$(ls "$out"/pelmterminal_*.deb 2>/dev/null | sed -n 1p)
sim=$(ls "$out"/k71q-sim_*.deb 2>/dev/null | sed -n 1p)
[ -n "$terminal" ] && [ -n "$sim" ] || { ls "$out"; fail "two packages expected"; }
contents=$(dpkg-deb --contents "$terminal")
for f in ./usr/bin/PelmTerminal ./usr/bin/regsvr /k71q/libk71qplatform.so /k71q/libQKSLOT.so /k71q/libZTSum.so \
         /k71q/libZTBckRst.so /k71q/libObshell.so /k71q/libMibwire.so ./usr/include/ZTBckRst.h ./usr/include/ZTSum.h \
         ./usr/include/Obshell.h ./usr/include/Mibwire.h ./usr/share/applications/pelmterminal.desktop \
         ./usr/share/icons/hicolor/48x48/apps/pelmterminal.png ./usr/share/icons/hicolor/128x128/apps/pelmterminal.png \
         ./usr/share/icons/hicolor/scalable/apps/pelmterminal.svg ./etc/k71q/machine.reg; do
  has "$contents" "$f" || fail "pelmterminal lacks $f"
done
has "$contents" bin/k71q-sim && fail "the simulator belongs to its own package"
sim_contents=$(dpkg-deb --contents "$sim")
has "$sim_contents" ./usr/bin/k71q-sim || fail "k71q-sim lacks its program"
has "$sim_contents" ./usr/share/k71q-sim/k71q_ftpd.py || fail "k71q-sim lacks its FTP script"
# The hive in the package registers the slot control at its final path.
x=$(mktemp -d "${TMPDIR:-/tmp}/k71q-deb.XXXXXX")
dpkg-deb -x "$terminal" "$x"
grep -qE '"/usr/lib/([^/"]+/)?k71q/libQKSLOT.so"' "$x/etc/k71q/machine.reg" || { cat "$x/etc/k71q/machine.reg"; rm -rf "$x"; fail "hive path"; }
rm -rf "$x"
depends=$(dpkg-deb --field "$terminal" Depends)
has "$depends" libqt6widgets6 || fail "no Qt dependency"
if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$terminal" "$sim" >"$out/lintian.txt" 2>&1
  cat "$out/lintian.txt"
  grep -q '^E: ' "$out/lintian.txt" && fail "lintian errors"
fi
echo "PASS"
