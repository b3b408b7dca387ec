#!/usr/bin/env bash
# Installs a built tree into a temporary prefix, as `cmake --install build --prefix /usr/local` does,
# and checks what lands there: both programs run from it and print the version, the installed ktm
# renders a sheet, nothing points back into the build tree, the icons have their sizes, the manual
# page formats cleanly and covers every option, the completion works, and the desktop entry passes
# desktop-file-validate. Exits 77 (skipped) when only that validator is missing.
# Usage: install_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
# Leaks are the unit tests' business; in a sanitizer build the installed programs are instrumented too.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; exit 1; }

for f in bin/korvel-tile-mapper bin/ktm \
         share/applications/korvel-tile-mapper.desktop \
         share/icons/hicolor/scalable/apps/korvel-tile-mapper.svg \
         share/mime/packages/korvel-tile-mapper.xml \
         share/man/man1/ktm.1 \
         share/bash-completion/completions/ktm; do
  [ -s "$prefix/$f" ] || fail "not installed: $f"
done

# Nothing installed refers to the build tree: no text file names it, no program loads from it.
if grep -rlI --fixed-strings "$build" "$prefix" >"$tmp/refs"; then
  fail "files naming the build tree: $(cat "$tmp/refs")"
fi
for p in "$prefix"/bin/*; do
  if readelf -d "$p" | grep -E 'R(UN)?PATH' | grep -q --fixed-strings "$build"; then
    fail "$p has a run path into the build tree"
  fi
done

# The programs, moved away from where they were installed (they find nothing by their prefix) and
# with no display: the version, and ktm renders a sheet.
mv "$prefix" "$tmp/moved"
prefix=$tmp/moved
bin=$prefix/bin
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
[ "$("$bin/ktm" --version)" = "ktm $version" ] || fail "ktm --version: $("$bin/ktm" --version)"
[ "$("$bin/korvel-tile-mapper" --version)" = "korvel-tile-mapper $version" ] ||
  fail "korvel-tile-mapper --version: $("$bin/korvel-tile-mapper" --version)"

# Two NES tiles, a filled one (value 3 everywhere) and an empty one, drawn into an 8-bit BMP: the top
# row of the picture (stored last, rows run bottom-up) starts with eight 3s and eight 0s.
printf '\377%.0s' $(seq 16) >"$tmp/game.nes"
head -c 16 /dev/zero >>"$tmp/game.nes"
if "$bin/ktm" sheet "$tmp/game.nes" --format nes --out "$tmp/sheet.bmp" >"$tmp/ktm.out" 2>&1; then
  grep -q "128x128, 256 tiles from 000000" "$tmp/ktm.out" || fail "ktm sheet said: $(cat "$tmp/ktm.out")"
  u32() { od -An -j"$2" -N4 -tu4 --endian=little "$1" | tr -d ' '; }
  pixels=$(u32 "$tmp/sheet.bmp" 10)
  top_row=$(od -An -j$((pixels + 127 * 128)) -N16 -tu1 "$tmp/sheet.bmp" | tr -s ' ' | sed 's/^ //')
  [ "$top_row" = "3 3 3 3 3 3 3 3 0 0 0 0 0 0 0 0" ] || fail "sheet's top row: $top_row"
else
  fail "ktm sheet failed: $(cat "$tmp/ktm.out")"
fi

# PNG width and height from the IHDR chunk.
png_size() { od -An -j16 -N8 -tu1 "$1" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'; }
for dir in "$prefix"/share/icons/hicolor/*x*; do
  size=${dir##*/}
  icon=$dir/apps/korvel-tile-mapper.png
  [ -f "$icon" ] || { fail "no icon in $dir"; continue; }
  [ "$(png_size "$icon")" = "$size" ] || fail "$icon is $(png_size "$icon"), not $size"
done
[ "$(ls -d "$prefix"/share/icons/hicolor/*x* | wc -l)" -ge 6 ] || fail "too few icon sizes"

# The completion script is the one the installed ktm prints, and it completes.
"$bin/ktm" --completion bash | cmp -s - "$prefix/share/bash-completion/completions/ktm" ||
  fail "installed completion differs from ktm --completion bash"
offered=$(bash --norc --noprofile -c 'source "$1"; COMP_WORDS=(ktm sheet --fo); COMP_CWORD=2; _ktm; echo "${COMPREPLY[*]}"' \
            _ "$prefix/share/bash-completion/completions/ktm")
[ "$offered" = "--format" ] || fail "completion of 'ktm sheet --fo' gave '$offered'"

# The manual page formats without warnings and names every option the help lists.
man_page=$prefix/share/man/man1/ktm.1
if command -v man >/dev/null; then
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$man_page" >/dev/null 2>"$tmp/man.err" || fail "man failed"
  [ ! -s "$tmp/man.err" ] || fail "man page warnings: $(cat "$tmp/man.err")"
fi
grep -q "ktm $version" "$man_page" || fail "man page does not carry the version"
sed -n '/^\.SH OPTIONS/,/^\.SH [^O]/p' "$man_page" >"$tmp/man-options"
for opt in $( { "$bin/ktm" --help; "$bin/ktm" sheet --help; } | sed -n 's/^  \(-[a-z], \)\{0,1\}\(--[a-z-]*\).*/\2/p' | sort -u); do
  escaped=$(printf '%s' "$opt" | sed 's/-/\\\\-/g')
  grep -qE "^\.(B|BI|BR) (.* )?$escaped([ \"]|\$)" "$tmp/man-options" || fail "the man page's options lack $opt"
done

# The MIME package was read into the prefix's database at install time.
if command -v update-mime-database >/dev/null; then
  for t in application/x-tile-graphics application/x-nds-tile-data text/x-character-table; do
    [ -f "$prefix/share/mime/$t.xml" ] || fail "MIME type $t not in the installed database"
  done
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi

entry=$prefix/share/applications/korvel-tile-mapper.desktop
if ! command -v desktop-file-validate >/dev/null; then
  echo "SKIP: desktop-file-validate is not installed (Debian package desktop-file-utils)"
  exit 77
fi
# Errors and warnings fail; hints (the entry's two main categories) are advice.
if ! desktop-file-validate "$entry" >"$tmp/validate.out" 2>&1 || grep -qE ': (error|warning):' "$tmp/validate.out"; then
  cat "$tmp/validate.out" >&2
  echo "FAIL: desktop-file-validate" >&2
  exit 1
fi
echo "installed into a temporary prefix: all checks passed"
