#!/bin/bash
# Renders the sheets of two builds of qlncl --pdf side by side and
# compares them pixel by pixel, for the PDF test fixtures under several
# settings: every sheet at 150 dpi in grey, a pixel allowed to differ by
# at most THRESHOLD of 255 (default 72, some two sevenths) from the nearest pixel
# of the other sheet within one pixel of it: a glyph whose edge or
# baseline lands on the other side of a pixel's border (a shift of
# hundredths of a point) moves by a pixel, anti-aliased; a wrong glyph,
# column, line or face moves by more.
#
#     bench/compare-sheets.sh OLD_QLNCL NEW_QLNCL [THRESHOLD]
#
# Needs pdftoppm (poppler-utils) and build/qlncl_pixels
# (cmake --build build --target qlncl_pixels).
set -euo pipefail
old=$1 new=$2 threshold=${3:-72}
root=$(cd "$(dirname "$0")/.." && pwd)
pixels=$root/build/qlncl_pixels
dir=$(mktemp -d /tmp/qlncl-sheets.XXXXXX)
trap 'rm -rf "$dir"' EXIT
cp "$root"/tests/fixtures/* "$dir"
printf 'Grüße aus Köln, schön!\n日本語のテキストを折り返します\n中文文本按列折行，每个字占两列。\n한국어 텍스트 e\xcc\x81 \x01\xff\n' > "$dir/cjk.txt"
export SOURCE_DATE_EPOCH=1700000000 TZ=UTC
cd "$dir"
status=0
for input in tabs.c two-pages.c wc.c wide.txt cjk.txt; do
  for options in "" "--highlight=none" "--up=2" "--up=4" "--landscape" "--paper=letter" "--tabs=8"; do
    for build in old new; do
      bin=$old
      [ $build = new ] && bin=$new
      # shellcheck disable=SC2086
      "$bin" --pdf --quiet --output=$build.pdf $options "$input" 40 20 || true
      rm -f $build-*.pgm
      pdftoppm -r 150 -gray $build.pdf $build
    done
    for sheet in old-*.pgm; do
      printf '%-12s %-18s %s: ' "$input" "${options:-(defaults)}" "${sheet#old-}"
      "$pixels" "$sheet" "new-${sheet#old-}" "$threshold" || status=1
    done
  done
done
exit $status
