#!/usr/bin/env bash
# Runs a test program on a virtual display: a private X server (xvfb-run) of
# 24-bit colour that does not reset when its last client leaves (a reset
# refuses the connections of the moment), with SDL's sound going to a file
# (the disk driver). Without
# the X tools the test is skipped (exit 77), except in CI, where the set-up
# installs them and their absence is a failure.
set -euo pipefail
for tool in xvfb-run xdotool import; do
  if ! command -v "$tool" > /dev/null; then
    if [ -n "${CI:-}" ]; then
      echo "$tool is missing: scripts/setup installs xvfb, xdotool and imagemagick" >&2
      exit 1
    fi
    echo "skipped: $tool is missing (install xvfb, xdotool and imagemagick, or run scripts/setup)"
    exit 77
  fi
done
export SDL_AUDIODRIVER=disk
exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp -noreset" "$@"
