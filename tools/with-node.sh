#!/bin/sh
# Runs a command with the project's own Node (the one tools/setup.sh puts in
# .tools/node when the machine's is too old) first on PATH; used where the
# Makefile's PATH does not reach, such as CMake's page build.
PATH="$(cd "$(dirname "$0")/.." && pwd)/.tools/node/bin:$PATH"
export PATH
exec "$@"
