#!/usr/bin/env bash
# Installs what the build and the tests need and is not on the machine yet:
# Debian packages with apt; when the machine's Node is older than the page's
# packages need, a Node of the project's own in .tools/node (from the npm
# registry, see tools/project_node.py; the system's is left alone); then the
# page's npm packages from the lock file.
set -euo pipefail
cd "$(dirname "$0")/.."

# The project's own Node, once there, comes first (the Makefile and
# tools/with-node.sh put it first for the build and the tests likewise).
NODE_DIR=.tools/node
export PATH="$PWD/$NODE_DIR/bin:$PATH"

packages=(
  build-essential cmake pkg-config git
  libwebkit2gtk-4.1-dev libgtk-3-dev nlohmann-json3-dev libcurl4-openssl-dev libbrotli-dev
  libgtest-dev googletest
  ffmpeg webkit2gtk-driver xvfb xauth xdotool libgl1-mesa-dri
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  nginx-light ca-certificates python3
)
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! python3 tools/project_node.py check "$(node --version 2>/dev/null || true)"; then
  echo "Setting up the project's own Node in $NODE_DIR"
  python3 tools/project_node.py fetch "$NODE_DIR"
  hash -r
  python3 tools/project_node.py check "$(node --version)"
fi

# npm packages: reinstall when the lock file changed since the last install.
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
