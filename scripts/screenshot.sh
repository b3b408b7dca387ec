#!/usr/bin/env bash
# Refreshes docs/screenshot.png: builds the screenshot helper in BUILD_DIR (default build/) and runs
# the program offscreen on a made-up NES image. Usage: screenshot.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build}"
[ -f "$dir/CMakeCache.txt" ] || cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" --target ktm_screenshot
mkdir -p "$root/docs"
runtime="$(mktemp -d)"
trap 'rm -rf "$runtime"' EXIT
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" "$dir/ktm_screenshot" "$root/docs/screenshot.png"
