#!/bin/bash
# The PDF writer against another build of qlncl (the one before it, say):
# the 3 MB source highlighted and plain, time and size, each pair of runs
# side by side, RUNS rounds; the median of each, their ratios, the
# highlighted 300 KB against enscript -E | ps2pdf, and the peak memory.
#
#     bench/pdf-writer.sh OLD_QLNCL [NEW_QLNCL] [RUNS]
#
# NEW_QLNCL defaults to build/qlncl; RUNS to 3.  Needs /usr/bin/time,
# enscript and ps2pdf (tools/deps bench) and build/qlncl_gen (make bench
# builds it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
old=$(realpath "$1") new=$(realpath "${2:-$root/build/qlncl}") runs=${3:-3}
dir=${BENCH_DIR:-/tmp/qlncl-bench}/pdf-writer
mkdir -p "$dir"
cd "$dir"
export SOURCE_DATE_EPOCH=1700000000 TZ=UTC
[ -s source.c ] || "$root/build/qlncl_gen" source 4000000 > source.c
head -c 3000000 source.c > pdf3mb.c
head -c 300000 source.c > pdf300k.c

declare -A wall peak size
run() {  # build mode input: appends the run's wall seconds and peak KiB
  local bin=$1 mode=$2 input=$3 opt=
  [ "$mode" = plain ] && opt=--highlight=none
  rm -f out.pdf
  /usr/bin/time -f '%e %M' -o t "$bin" --quiet --pdf $opt --output=out.pdf "$input" || true
  read -r w m < <(tail -1 t)
  wall[$bin,$mode,$input]+="$w "
  peak[$bin,$mode,$input]+="$m "
  size[$bin,$mode,$input]=$(stat -c %s out.pdf)
}
for ((i = 0; i < runs; i++)); do
  for mode in hl plain; do
    for bin in "$old" "$new"; do run "$bin" $mode pdf3mb.c; done
  done
  run "$new" hl pdf300k.c
done
enscript -q -E -C -p - pdf300k.c 2> /dev/null | ps2pdf - enscript.pdf
median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
m() { echo "${wall[$1,$2,$3]}" | median; }
k() { echo "${peak[$1,$2,$3]}" | median; }
printf '| figure | old | new | ratio |\n|---|---|---|---|\n'
for mode in hl plain; do
  printf '| 3 MB %s: time (s) | %s | %s | %s |\n' $mode "$(m "$old" $mode pdf3mb.c)" "$(m "$new" $mode pdf3mb.c)" \
    "$(ratio "$(m "$new" $mode pdf3mb.c)" "$(m "$old" $mode pdf3mb.c)")"
  printf '| 3 MB %s: size (bytes) | %s | %s | %s |\n' $mode "${size[$old,$mode,pdf3mb.c]}" "${size[$new,$mode,pdf3mb.c]}" \
    "$(ratio "${size[$new,$mode,pdf3mb.c]}" "${size[$old,$mode,pdf3mb.c]}")"
  printf '| 3 MB %s: peak (KiB) | %s | %s | %s |\n' $mode "$(k "$old" $mode pdf3mb.c)" "$(k "$new" $mode pdf3mb.c)" \
    "$(ratio "$(k "$new" $mode pdf3mb.c)" "$(k "$old" $mode pdf3mb.c)")"
done
printf '| 3 MB highlighted ÷ plain: time | %s | %s | |\n' \
  "$(ratio "$(m "$old" hl pdf3mb.c)" "$(m "$old" plain pdf3mb.c)")" "$(ratio "$(m "$new" hl pdf3mb.c)" "$(m "$new" plain pdf3mb.c)")"
printf '| 300 KB highlighted: size ÷ enscript -E \\| ps2pdf (%s) | | %s | %s |\n' "$(stat -c %s enscript.pdf)" \
  "${size[$new,hl,pdf300k.c]}" "$(ratio "${size[$new,hl,pdf300k.c]}" "$(stat -c %s enscript.pdf)")"
