#!/usr/bin/env bash
# Runs an entry's command (the test wrapper and its program) and passes when
# it ends with K71Q_EXPECT_STATUS and, where K71Q_EXPECT_LINE is set, printed
# that line: so the wrapper's verdicts are themselves ctest entries.
set -u
status=0
out=$("$@" 2>&1) || status=$?
printf '%s\n' "$out"
verdict=0
if [ "$status" -ne "$K71Q_EXPECT_STATUS" ]; then
  echo "EXPECTED exit status $K71Q_EXPECT_STATUS, got $status"
  verdict=1
fi
if [ -n "${K71Q_EXPECT_LINE:-}" ] && ! grep -qxF -- "$K71Q_EXPECT_LINE" <<<"$out"; then
  echo "EXPECTED the line: $K71Q_EXPECT_LINE"
  verdict=1
fi
exit "$verdict"
