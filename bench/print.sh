#!/bin/bash
# What --print costs over writing the same PDF: qlncl --print to a queue
# of a scheduler of the benchmark's own (tests/support/private-cupsd, a
# raw queue whose backend keeps each job in a file) beside qlncl --pdf
# --output of the same input, round-robin, the median wall time of each;
# then the target, --print at most a tenth more.  A job's time is the
# run's: it ends once the scheduler has taken the whole document and
# queued the job; the backend's delivery after it is the scheduler's,
# and each run waits for it to end first.
#
#     bench/print.sh [RUNS]        (as root: the scheduler runs as lp)
#
# QLNCL=path times another build of qlncl in its place.  Needs cupsd,
# lpadmin and lpstat (cups-daemon, cups-client) and /usr/bin/time.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
bin=${QLNCL:-$PWD/build/qlncl}
gen=$PWD/build/qlncl_gen
cupsd=$PWD/tests/support/private-cupsd
for tool in /usr/bin/time cupsd lpadmin lpstat; do
  command -v "$tool" > /dev/null || { echo "bench: needs $tool (tools/deps bench)" >&2; exit 2; }
done
[ "$(id -u)" = 0 ] || { echo "bench: a scheduler of its own needs root" >&2; exit 2; }
[ -x "$bin" ] && [ -x "$gen" ] || { echo "bench: build first (make bench)" >&2; exit 2; }
dir=$(mktemp -d /tmp/qlncl-print-bench.XXXXXX)
chmod 755 "$dir"
mkdir "$dir/cups"
trap '"$cupsd" stop "$dir/cups" || true; rm -rf "$dir"' EXIT
"$cupsd" start "$dir/cups"
export CUPS_SERVER=$dir/cups/sock HOME=$dir SOURCE_DATE_EPOCH=1700000000 TZ=UTC PAPERSIZE=a4
unset LPDEST PRINTER
cd "$dir"
"$gen" source 3000000 > source3mb.c
"$gen" source 300000 > source300k.c
mkdir tree && head -c 2400000 source3mb.c | split -l 200 -a 3 --additional-suffix=.c - tree/f

idle() {  # until the scheduler has no job left, the delivered ones gone; at most 60 s
  for _ in $(seq 600); do
    [ -z "$(lpstat -o 2> /dev/null)" ] && { rm -f cups/out/*; return; }
    sleep 0.1
  done
  echo "bench: the scheduler did not finish its jobs" >&2
  exit 1
}

run() {  # run COMMAND INPUT: wall µs
  local start end
  idle
  rm -f out.pdf
  sync
  start=$(date +%s%N)
  case $1 in
    pdf) "$bin" --quiet --pdf --output=out.pdf "$2" || true ;;  # 1 after a complete run
    print) "$bin" --quiet --print=qtest "$2" || true ;;
    pdf_doc) "$bin" --quiet --pdf --contents --output=out.pdf "$2" || true ;;
    print_doc) "$bin" --quiet --print=qtest --contents --output=out.pdf "$2" || true ;;
  esac
  end=$(date +%s%N)
  echo $(( (end - start) / 1000 ))
}

declare -A label=([source3mb.c]="source 3 MB" [source300k.c]="source 300 KB" [tree]="300 files, 2.4 MB, one document")
declare -A title=([pdf]="qlncl --pdf --output" [print]="qlncl --print" [pdf_doc]="qlncl --pdf --contents --output"
                  [print_doc]="qlncl --print --contents --output (the PDF kept too)")
declare -A measured=([source3mb.c]="pdf print" [source300k.c]="pdf print" [tree]="pdf_doc print_doc")
inputs=(source3mb.c source300k.c tree)
declare -A times
for ((i = 0; i < runs; i++)); do
  for f in "${inputs[@]}"; do
    for c in ${measured[$f]}; do times[$f,$c]+="$(run "$c" "$f") "; done
  done
done
idle

median() { tr ' ' '\n' <<< "$1" | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
wall() { median "${times[$1,$2]}"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

printf '%s, %s cores, %s runs each, medians\n\n' "$(date -u +%Y-%m-%d)" "$(nproc)" "$runs"
printf '| input | command | wall s |\n|---|---|---|\n'
for f in "${inputs[@]}"; do
  for c in ${measured[$f]}; do
    printf '| %s | %s | %s |\n' "${label[$f]}" "${title[$c]}" "$(awk -v us="$(wall "$f" "$c")" 'BEGIN { printf "%.3f", us / 1e6 }')"
  done
done
target() {  # target WHAT FIGURE LIMIT
  printf '| %s | %s | ≤ %s | %s |\n' "$1" "$2" "$3" "$(awk -v a="$2" -v b="$3" 'BEGIN { print a <= b ? "met" : "not met" }')"
}
printf '\n| target (ratios of wall-time medians) | figure | limit | |\n|---|---|---|---|\n'
target "source 3 MB: --print ÷ --pdf --output" "$(ratio "$(wall source3mb.c print)" "$(wall source3mb.c pdf)")" 1.10
target "source 300 KB: --print ÷ --pdf --output" "$(ratio "$(wall source300k.c print)" "$(wall source300k.c pdf)")" 1.10
target "one document: --print --output ÷ --pdf --output" "$(ratio "$(wall tree print_doc)" "$(wall tree pdf_doc)")" 1.10
