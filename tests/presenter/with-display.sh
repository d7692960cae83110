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
# The run has folders of its own, removed when it ends: its temporary
# files, a home with the user folders (settings, caches, data), the run-time
# folder and the disk driver's sound file. Concurrent runs, and the programs
# they start, never meet in one of them.
run=$(mktemp -d "${TMPDIR:-/tmp}/kemra-display-XXXXXX")
trap 'rm -rf "$run"' EXIT
mkdir -p "$run/home/.config" "$run/home/.cache" "$run/home/.local/share" "$run/tmp" "$run/runtime"
chmod 700 "$run/runtime"
export HOME="$run/home" XDG_CONFIG_HOME="$run/home/.config" XDG_CACHE_HOME="$run/home/.cache"
export XDG_DATA_HOME="$run/home/.local/share" XDG_RUNTIME_DIR="$run/runtime"
export TMPDIR="$run/tmp" TEST_TMPDIR="$run/tmp"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$run/sdlaudio.raw"
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp -noreset" "$@"
