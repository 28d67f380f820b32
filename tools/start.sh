#!/usr/bin/env bash
# Runs the simulated server with the built page and opens the terminal: in the desktop window when a display
# is there, else by printing the address to open in a browser.
set -euo pipefail
port="$1"
host_build="$2"
cd "$(dirname "$0")/.."

# One node process (tsx as a loader, not as a wrapper process), so stopping it at the end stops the server.
node --import tsx sim-server/main.ts --port "$port" --host 127.0.0.1 --web dist &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true' EXIT INT TERM

for _ in $(seq 1 100); do
  curl -fs "http://127.0.0.1:$port/api/v1/market/instruments" >/dev/null 2>&1 && break
  sleep 0.2
done

host_bin="$host_build/quorvex"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$host_bin" ]; then
  echo "Opening the terminal in the desktop window against http://127.0.0.1:$port (closing the window stops both)."
  "$host_bin" || echo "The desktop window ended with status $?."
elif [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "The desktop host is not built ($host_bin): open http://127.0.0.1:$port/ in a browser (Ctrl+C stops)."
  wait "$sim"
else
  echo "No display for the desktop window: open http://127.0.0.1:$port/ in a browser (Ctrl+C stops)."
  wait "$sim"
fi
