#!/usr/bin/env bash
# Installs what is missing, builds and starts Korvel Tile Mapper; an optional argument names a file to open.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec "$root/build/src/app/korvel-tile-mapper" "$@"
