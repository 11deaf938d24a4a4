#!/usr/bin/env bash
# Sets up, builds and runs every test on a fresh Debian 12 machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
# The readers of outside bytes under libFuzzer and the sanitizers, briefly, on their seed corpus.
bash scripts/fuzz.sh
export QT_QPA_PLATFORM=offscreen
# Twice as many tests as processors: most of a test's time is spent waiting for a peer, a clock or a window.
jobs=$(( $(nproc) * 2 ))
export XDG_RUNTIME_DIR=$(mktemp -d)
chmod 700 "$XDG_RUNTIME_DIR"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300
# Again on a German and a French desktop: machine texts (files, frames, commands) must not follow their
# decimal comma, and desktop texts (the French digit groups) must fit the program's code page.
for loc in de_DE.UTF-8 fr_FR.UTF-8; do
  LANG=$loc LC_ALL=$loc ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300
done
