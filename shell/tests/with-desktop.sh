#!/usr/bin/env bash
# Runs a test program on a desktop of its own: Xvfb at 1280x1024 with the
# openbox window manager. Without them the program does not run and the entry
# is skipped (77); with them, a display that does not come up fails the entry,
# so that the desktop tests never pass without having run.
set -u
if ! command -v Xvfb >/dev/null || ! command -v openbox >/dev/null; then
  echo "SKIP: Xvfb or openbox is not installed"
  exit 77
fi
fd_file=$(mktemp)
xvfb="" wm=""
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -f "$fd_file"
}
trap cleanup EXIT
# Xvfb writes its display number once it accepts connections.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fd_file" 2>/dev/null &
xvfb=$!
for _ in $(seq 600); do
  [ -s "$fd_file" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$fd_file" ]; then
  echo "FAIL: Xvfb is installed but its display did not come up"
  exit 1
fi
export K71Q_DESKTOP_DISPLAY=":$(sed -n 1p "$fd_file")"
DISPLAY="$K71Q_DESKTOP_DISPLAY" openbox --sm-disable >/dev/null 2>&1 &
wm=$!
"$@"
exit $?
