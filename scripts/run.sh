#!/usr/bin/env bash
# Sets up, builds and starts the program; arguments pass through (a project file, /RUN).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/setup.sh"
# Only the program: the test programs are built by scripts/test.sh.
bash "$here/scripts/build.sh" marlivox40
exec "$here/build/bin/marlivox40" "$@"
