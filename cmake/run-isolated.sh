#!/usr/bin/env bash
# Runs one test program in an environment of its own, so that tests never share
# folders, hives or settings and pass under `ctest -j`.
set -u
# Without its own folder every path below would point into /: nothing runs.
parent=${TMPDIR:-/tmp}
if ! box=$(mktemp -d "$parent/k71q-test.XXXXXX") || [ -z "$box" ]; then
  echo "FAIL: cannot make a folder for the test in $parent"
  exit 1
fi
trap 'rm -rf "$box"' EXIT
if ! mkdir "$box/tmp" "$box/run" "$box/config" "$box/etc" || ! chmod 700 "$box/run"; then
  echo "FAIL: cannot make the test's folders in $box"
  exit 1
fi
export TMPDIR="$box/tmp"
export XDG_RUNTIME_DIR="$box/run"
export XDG_CONFIG_HOME="$box/config"
export HOME="$box"
export K71Q_USER_REGISTRY="$box/config/user.reg"
export K71Q_MACHINE_REGISTRY="$box/etc/machine.reg"
export TZ=UTC
export LC_ALL=C.UTF-8
export QT_QPA_PLATFORM=offscreen
# No session bus: on X11, Qt's accessibility link asks for one as the first
# window shows. Without an address libdbus would autolaunch one, forking a
# helper from a process full of threads, and a desktop test's start-up hung
# there now and then on a loaded machine. An address that cannot be used
# ends the attempt at once.
export DBUS_SESSION_BUS_ADDRESS=disabled:
# System libraries' own leaks (an X display's D-Bus link) are not ours to report.
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan.supp"
# The test program leaves marks of how its run went (testsupport/SkipMark.cpp):
# the premature-exit file stays when the program ended before its run was
# over (a case that calls exit(0) would otherwise pass, and the cases after
# it would never run), and the others say what the run selected.
export K71Q_SKIP_MARK="$box/all-skipped"
export K71Q_EMPTY_MARK="$box/none-selected"
export TEST_PREMATURE_EXIT_FILE="$box/premature-exit"
cd "$box" || exit 1
status=0
"$@" || status=$?
if [ -e "$TEST_PREMATURE_EXIT_FILE" ]; then
  echo "FAIL: the test program ended before its run was over (exit status $status)"
  if [ "$status" -ne 0 ] && [ "$status" != "${K71Q_SKIP_CODE:-}" ]; then
    exit "$status"
  fi
  exit 1
fi
if [ "$status" -eq 0 ] && [ -e "$K71Q_EMPTY_MARK" ]; then
  echo "FAIL: no test case matches $(cat "$K71Q_EMPTY_MARK")"
  exit 1
fi
# An entry whose skip code is K71Q_SKIP_CODE (its SKIP_RETURN_CODE) ends with
# it when every case its program selected skipped itself: ctest then shows
# the entry as skipped, not as passed.
if [ "$status" -eq 0 ] && [ -n "${K71Q_SKIP_CODE:-}" ] && [ -e "$K71Q_SKIP_MARK" ]; then
  echo "SKIP: every selected case skipped itself"
  exit "$K71Q_SKIP_CODE"
fi
exit "$status"
