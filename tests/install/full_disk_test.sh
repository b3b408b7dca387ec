#!/usr/bin/env bash
# Saves on a real full file system: a small tmpfs mounted in a private mount namespace, filled so that
# only a few KiB are left. Every ktm command that writes must fail with the system's reason and leave
# the files as they were, for files below and above 16 KiB. Exits 77 (skipped) where a mount namespace
# cannot be made (not root, or no unshare).
# Usage: full_disk_test.sh KTM
set -uo pipefail
ktm=$(readlink -f "$1")
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
command -v unshare >/dev/null && [ "$(id -u)" -eq 0 ] || exit 77
unshare -m true 2>/dev/null || exit 77
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export KTM tmp
KTM=$ktm
unshare -m bash -euo pipefail -c '
fs=$tmp/fs
mkdir -p "$fs"
mount -t tmpfs -o size=512k tmpfs "$fs"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
printf "H10\r\n01=A\r\n02=B\r\n*FF\r\n/00\r\n" >"$fs/game.tbl"
for size in 8192 65536; do
  head -c "$size" /dev/urandom >"$fs/game.bin"
  cp "$fs/game.bin" "$tmp/orig.bin"
  awk '"'"'BEGIN { for (i = 0; i < 2000; i++) printf "AB\r\n" }'"'"' >"$tmp/script.txt"
  cp "$tmp/script.txt" "$fs/script.txt"
  echo old >"$fs/out.txt"; echo old >"$fs/sheet.bmp"
  # Fill the disk, then give back 4 KiB: less than any of the outputs below needs.
  dd if=/dev/zero of="$fs/fill" bs=4k 2>/dev/null || true
  truncate -s -4K "$fs/fill"
  run() { # expects failure with the reason, and no file changed
    if "$KTM" "$@" >"$tmp/out" 2>"$tmp/err"; then fail "$size: exit 0: ktm $*"; fi
    grep -q "No space left on device" "$tmp/err" || fail "$size: no reason: ktm $*: $(cat "$tmp/err")"
    cmp -s "$fs/game.bin" "$tmp/orig.bin" || fail "$size: the file changed: ktm $*"
    [ "$(cat "$fs/out.txt")" = old ] || fail "$size: out.txt changed: ktm $*"
    [ "$(cat "$fs/sheet.bmp")" = old ] || fail "$size: sheet.bmp changed: ktm $*"
    if ls -A "$fs" | grep -q "^\."; then fail "$size: a temporary was left: ktm $*"; fi
  }
  run insert "$fs/game.bin" --table "$fs/game.tbl" --start 0 --in "$fs/script.txt"
  run extract "$fs/game.bin" --table "$fs/game.tbl" --start 0 --end $((size - 1)) --out "$fs/out.txt"
  run sheet "$fs/game.bin" --format snes8 --slots 2048 --out "$fs/sheet.bmp"
  rm -f "$fs/fill"
done
umount "$fs"
[ "$failures" -eq 0 ]
'
