#!/usr/bin/env bash
# Runs a test program on a desktop of its own: Xvfb at 1280x1024 with the
# openbox window manager. Without them the program runs as it is and its
# desktop tests skip.
set -u
if command -v Xvfb >/dev/null && command -v openbox >/dev/null; then
  fd_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fd_file" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 200); do [ -s "$fd_file" ] && break; sleep 0.05; done
  if [ -s "$fd_file" ]; then
    export K71Q_DESKTOP_DISPLAY=":$(head -n1 "$fd_file")"
    DISPLAY="$K71Q_DESKTOP_DISPLAY" openbox --sm-disable >/dev/null 2>&1 &
    wm=$!
  fi
  "$@"
  rc=$?
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
  kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -f "$fd_file"
  exit $rc
fi
exec "$@"
