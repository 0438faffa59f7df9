#!/usr/bin/env bash
# Runs a test program on a desktop of its own: Xvfb at 1280x1024 (or
# $K71Q_DESKTOP_SCREEN) with the openbox window manager. Without them the program does not run and the entry
# is skipped (77); with them, a display or a window manager that does not come
# up, or a window manager that dies under the program, fails the entry, so that
# the desktop tests never pass without having run on a managed desktop.
set -u
if ! command -v Xvfb >/dev/null || ! command -v openbox >/dev/null; then
  echo "SKIP: Xvfb or openbox is not installed"
  exit 77
fi
fd_file=$(mktemp)
wm_log=$(mktemp)
xvfb="" wm=""
# Every wait here has a bound: a server that does not end on SIGTERM within
# 10 s is killed.
stop() {
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 200); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.05
  done
  kill -KILL "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}
cleanup() {
  [ -n "$wm" ] && stop "$wm"
  [ -n "$xvfb" ] && stop "$xvfb"
  rm -f "$fd_file" "$wm_log"
}
trap cleanup EXIT
# Xvfb writes its display number once it accepts connections.
Xvfb -displayfd 3 -screen 0 "${K71Q_DESKTOP_SCREEN:-1280x1024}x24" -nolisten tcp 3>"$fd_file" 2>/dev/null &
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
start_wm() {
  DISPLAY="$K71Q_DESKTOP_DISPLAY" openbox --sm-disable >/dev/null 2>"$wm_log" &
  wm=$!
}
start_wm
# The program starts once openbox has taken the screen: its window-manager
# tests would otherwise race openbox's start and judge unmanaged windows.
wm_ready() {
  if command -v xprop >/dev/null; then
    grep -q 'window id' <<<"$(DISPLAY="$K71Q_DESKTOP_DISPLAY" timeout 10 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null)"
  else
    # openbox sets the desktop count just after that property
    DISPLAY="$K71Q_DESKTOP_DISPLAY" timeout 10 xdotool get_num_desktops >/dev/null 2>&1
  fi
}
wm_gone() {
  local status=0
  wait "$wm" || status=$?
  wm=""
  echo "FAIL: openbox $1 (status $status)"
  sed 's/^/  openbox: /' "$wm_log"
}
ready=0
starts=1
deadline=$((SECONDS + 30))
while [ "$SECONDS" -lt "$deadline" ]; do
  if ! kill -0 "$wm" 2>/dev/null; then
    # On a loaded machine openbox now and then ends at once with status 1 and
    # no message (1 start in 60, four desktops side by side); a new start takes.
    if [ "$starts" -lt 3 ]; then
      wait "$wm" 2>/dev/null
      starts=$((starts + 1))
      start_wm
      continue
    fi
    wm_gone "exited before it managed the display, $starts starts"
    exit 1
  fi
  wm_ready && { ready=1; break; }
  sleep 0.05
done
if [ "$ready" -ne 1 ]; then
  echo "FAIL: openbox did not take the display within 30 s"
  exit 1
fi
status=0
"$@" || status=$?
if ! kill -0 "$wm" 2>/dev/null; then
  wm_gone "exited while the tests ran"
  exit 1
fi
exit $status
