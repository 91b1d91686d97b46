#!/bin/bash
# Times qlncl against its peers on generated inputs, round-robin so that
# the figures of one round are taken side by side, and prints for every
# input and command the median wall and CPU (user + system) time and the
# peak resident memory; then each target with its figure and whether it
# is met.
#
#     bench/run.sh [RUNS]        (make bench builds what it needs first)
#
# QLNCL=path times another build of qlncl (an older one, say) in its place.
# Needs GNU pr, cat, dd, /usr/bin/time, enscript, ps2pdf and git, and
# perf where it works (Debian: coreutils, time, enscript, ghostscript,
# git, linux-perf; tools/deps bench installs them).
# The inputs (about 2.5 GB) are made in BENCH_DIR, /tmp/qlncl-bench by
# default.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
bin=${QLNCL:-$PWD/build/qlncl}
gen=$PWD/build/qlncl_gen
dir=${BENCH_DIR:-/tmp/qlncl-bench}
for tool in /usr/bin/time enscript ps2pdf git; do
  command -v "$tool" > /dev/null || { echo "bench: needs $tool (tools/deps bench)" >&2; exit 2; }
done
[ -x "$bin" ] && [ -x "$gen" ] || { echo "bench: build first (make bench)" >&2; exit 2; }
mkdir -p "$dir"
cd "$dir"
export SOURCE_DATE_EPOCH=1700000000 TZ=UTC

[ -s source400.c ] || "$gen" source 400000000 > source400.c
[ -s source.c ] || head -c 200000000 source400.c > source.c
[ -s utf8.c ] || "$gen" utf8 200000000 > utf8.c
[ -s long.c ] || "$gen" long 200000000 > long.c
[ -s short.c ] || "$gen" short 200000000 > short.c
[ -s line.c ] || "$gen" line 1073741824 > line.c
head -c 3000000 source.c > pdf3mb.c
head -c 300000 source.c > pdf300k.c
head -c 10000 source.c > small.c
if [ ! -s tree.list ]; then  # a project: files of 200 lines, about 8 KB each
  rm -rf tree && mkdir tree
  head -c 30000000 source.c | split -l 200 -a 4 --additional-suffix=.c - tree/f
  ls tree/*.c > tree.list
fi
if [ ! -d gittree/.git ]; then  # the same files as a git work tree, each in its index
  rm -rf gittree && cp -r tree gittree
  git -C gittree init -q && git -C gittree add .
fi
head -300 tree.list > tree300.list
"$bin" --quiet --output=out source.c || true
floor_mib=$(( ($(stat -c %s out) + 1048575) / 1048576 ))  # the listing's size, for the write floor

declare -A label=([source.c]="source 200 MB" [source400.c]="source 400 MB" [utf8.c]="UTF-8 200 MB"
                  [long.c]="2,000-char lines 200 MB" [line.c]="one 1 GiB line" [short.c]="short lines 200 MB"
                  [pdf3mb.c]="source 3 MB" [pdf300k.c]="source 300 KB" [tree.list]="$(wc -l < tree.list) files, 30 MB"
                  [tree300.list]="300 files, 2.4 MB")
declare -A title=([qlncl]="qlncl" [tabs]="qlncl --tabs=8" [cat]="cat -n" [pr]="pr -n -l60 -w80"
                  [dd]="dd if=/dev/zero (write floor, ${floor_mib} MiB)" [pdf]="qlncl --pdf (highlighted)"
                  [plain]="qlncl --pdf --highlight=none" [enscript]="enscript -C -p - \\| ps2pdf - out"
                  [enscript_e]="enscript -E -C -p - \\| ps2pdf - out (highlighted)" [files]="qlncl --files-from --output" [files_contents]="qlncl --files-from --contents --output"
                  [files_pr]="xargs pr -n -l60 -w80" [files_cat]="xargs cat -n"
                  [files_pdf]="qlncl --files-from --pdf --highlight=none --contents" [files_enscript]="xargs enscript -C -p - \\| ps2pdf"
                  [named]="qlncl --output tree/*.c" [dir]="qlncl --output tree" [dir_git]="qlncl --output gittree (a git work tree)")
declare -A measured=([source.c]="qlncl tabs cat pr dd" [source400.c]="qlncl" [utf8.c]="qlncl cat pr"
                     [long.c]="qlncl cat" [line.c]="qlncl cat" [short.c]="qlncl cat" [pdf3mb.c]="pdf plain enscript"
                     [pdf300k.c]="pdf enscript_e" [tree.list]="files files_contents files_pr files_cat named dir dir_git"
                     [tree300.list]="files files_pdf files_enscript")
inputs=(source.c source400.c utf8.c long.c line.c short.c pdf3mb.c pdf300k.c tree.list tree300.list)

run() {  # run COMMAND INPUT: the whole process, its output to a file; peak KiB and CPU s to rss
  local timed=(/usr/bin/time -f '%M %U %S' -o rss)
  case $1 in
    qlncl) "${timed[@]}" "$bin" --quiet --output=out "$2" ;;
    tabs) "${timed[@]}" "$bin" --quiet --tabs=8 --output=out "$2" ;;
    cat) "${timed[@]}" sh -c 'exec cat -n "$1" > out' sh "$2" ;;
    pr) "${timed[@]}" sh -c 'exec pr -n -l60 -w80 "$1" > out' sh "$2" ;;
    dd) "${timed[@]}" dd if=/dev/zero of=out bs=1M count="$floor_mib" status=none ;;
    pdf) "${timed[@]}" "$bin" --quiet --pdf --output=out.pdf "$2" ;;
    plain) "${timed[@]}" "$bin" --quiet --pdf --highlight=none --output=out.pdf "$2" ;;
    enscript) "${timed[@]}" sh -c 'enscript -q -C -p - "$1" | ps2pdf - out.pdf' sh "$2" ;;
    files) "${timed[@]}" "$bin" --quiet --files-from="$2" --output=out ;;
    files_contents) "${timed[@]}" "$bin" --quiet --contents --files-from="$2" --output=out ;;
    named) "${timed[@]}" "$bin" --quiet --output=out tree/*.c ;;
    dir) "${timed[@]}" "$bin" --quiet --output=out tree ;;
    dir_git) "${timed[@]}" "$bin" --quiet --output=out gittree ;;
    files_pr) "${timed[@]}" sh -c 'exec xargs -a "$1" pr -n -l60 -w80 > out' sh "$2" ;;
    files_cat) "${timed[@]}" sh -c 'exec xargs -a "$1" cat -n > out' sh "$2" ;;
    files_pdf) "${timed[@]}" "$bin" --quiet --pdf --highlight=none --contents --files-from="$2" --output=out.pdf ;;
    files_enscript) "${timed[@]}" sh -c 'xargs -a "$1" enscript -q -C -p - | ps2pdf - out.pdf' sh "$2" ;;
    enscript_e) "${timed[@]}" sh -c 'enscript -q -E -C -p - "$1" | ps2pdf - out.pdf' sh "$2" ;;
  esac
}

declare -A times cpus peak size pdfpeak
for ((i = 0; i < runs; i++)); do
  for f in "${inputs[@]}"; do
    for c in ${measured[$f]}; do
      rm -f out out.pdf  # every run starts with no old output and nothing waiting to be written
      sync
      start=$(date +%s%N)
      run "$c" "$f" || true  # qlncl ends with 1 after a complete run
      end=$(date +%s%N)
      times[$f,$c]+="$(( (end - start) / 1000 )) "
      read -r kib user sys < <(tail -1 rss)
      cpus[$f,$c]+="$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%d", (u + s) * 1e6 }') "
      (( kib > ${peak[$f,$c]:-0} )) && peak[$f,$c]=$kib
      [ -f out.pdf ] && size[$f,$c]=$(stat -c %s out.pdf)
    done
  done
done

# CPU ms of one run of a command, the mean over N: perf stat's task-clock
# of the process itself; without perf, the CPU time of a shell loop's
# children, which also counts each fork of the shell.
cpu_ms() {  # cpu_ms N COMMAND...
  local n=$1
  shift
  if perf stat -e task-clock true > /dev/null 2>&1; then
    { perf stat -x, -e task-clock -r "$n" "$@" 2>&1 > /dev/null || true; } | awk -F, '/task-clock/ { print $1 }'
  else
    bash -c 'n=$1; shift; for i in $(seq "$n"); do "$@" > /dev/null; done; times' sh "$n" "$@" |
      tail -1 | awk -v n="$n" '{ gsub(/[ms]/, " "); print ($1 * 60 + $2 + $3 * 60 + $4) / n * 1000 }'
  fi
}
# The 10 KB file: qlncl, cat -n and a process that does nothing, taken in
# turn, 40 runs each a round, ten rounds; the median of the rounds' means.
for ((i = 0; i < 10; i++)); do
  startups+="$(cpu_ms 40 "$bin" --quiet --output=/dev/null small.c) "
  cat_startups+="$(cpu_ms 40 cat -n small.c) "
  floors+="$(cpu_ms 40 /bin/true) "
done

median() { tr ' ' '\n' <<< "$1" | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
startup=$(median "$startups") cat_startup=$(median "$cat_startups") floor_ms=$(median "$floors")
wall() { median "${times[$1,$2]}"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
seconds() { awk -v us="$1" 'BEGIN { printf "%.3f", us / 1e6 }'; }

# Linearity: qlncl's CPU time on the 400 MB input over its time on the
# first 200 MB of it, the median of runs taken in pairs, the listing going
# to /dev/null (what a file system charges for a larger file is not the
# tool's).
pairs=
for ((i = 0; i < runs; i++)); do
  pairs+="$(ratio "$(cpu_ms 1 "$bin" --quiet --output=/dev/null source400.c)" \
                  "$(cpu_ms 1 "$bin" --quiet --output=/dev/null source.c)") "
done

printf '%s, %s cores, %s runs each, medians\n\n' "$(date -u +%Y-%m-%d)" "$(nproc)" "$runs"
printf '| input | command | wall s | cpu s | peak MiB |\n|---|---|---|---|---|\n'
for f in "${inputs[@]}"; do
  for c in ${measured[$f]}; do
    printf '| %s | %s | %s | %s | %s |\n' "${label[$f]}" "${title[$c]}" "$(seconds "$(wall "$f" "$c")")" \
      "$(seconds "$(median "${cpus[$f,$c]}")")" "$(awk -v k="${peak[$f,$c]}" 'BEGIN { printf "%.1f", k / 1024 }')"
  done
done

maxrss=0
for k in "${!peak[@]}"; do
  case $k in *,qlncl|*,tabs|*,files) (( peak[$k] > maxrss )) && maxrss=${peak[$k]} ;; esac
done

target() {  # target WHAT FIGURE LIMIT: one row, met when FIGURE <= LIMIT
  printf '| %s | %s | ≤ %s | %s |\n' "$1" "$2" "$3" "$(awk -v a="$2" -v b="$3" 'BEGIN { print a <= b ? "met" : "not met" }')"
}
printf '\n| target (ratios of wall-time medians) | figure | limit | |\n|---|---|---|---|\n'
target "source: qlncl ÷ cat -n" "$(ratio "$(wall source.c qlncl)" "$(wall source.c cat)")" 0.4
target "source: qlncl ÷ write floor" "$(ratio "$(wall source.c qlncl)" "$(wall source.c dd)")" 2.5
target "source: qlncl ÷ pr" "$(ratio "$(wall source.c qlncl)" "$(wall source.c pr)")" 0.10
target "UTF-8: qlncl ÷ cat -n" "$(ratio "$(wall utf8.c qlncl)" "$(wall utf8.c cat)")" 1.0
target "UTF-8: qlncl ÷ pr" "$(ratio "$(wall utf8.c qlncl)" "$(wall utf8.c pr)")" 0.25
target "2,000-char lines: qlncl ÷ cat -n" "$(ratio "$(wall long.c qlncl)" "$(wall long.c cat)")" 0.5
target "one 1 GiB line: qlncl ÷ cat -n" "$(ratio "$(wall line.c qlncl)" "$(wall line.c cat)")" 0.5
target "short lines: qlncl ÷ cat -n" "$(ratio "$(wall short.c qlncl)" "$(wall short.c cat)")" 0.6
target "source --tabs=8: qlncl ÷ cat -n" "$(ratio "$(wall source.c tabs)" "$(wall source.c cat)")" 0.5
target "10 KB file: CPU ms a run, at most cat -n's ($(printf '%.2f' "$floor_ms") for /bin/true)" "$(printf '%.2f' "$startup")" \
  "$(printf '%.2f' "$cat_startup")"
target "peak resident MiB, any input" "$(awk -v k="$maxrss" 'BEGIN { printf "%.1f", k / 1024 }')" 8
target "CPU scaling 200 → 400 MB (listing to /dev/null)" "$(median "$pairs")" 2.1
target "PDF plain: qlncl --pdf ÷ enscript \\| ps2pdf (time)" "$(ratio "$(wall pdf3mb.c plain)" "$(wall pdf3mb.c enscript)")" 0.13
target "PDF plain: qlncl --pdf ÷ enscript \\| ps2pdf (size)" "$(ratio "${size[pdf3mb.c,plain]}" "${size[pdf3mb.c,enscript]}")" 1.5
target "PDF 3 MB: highlighted ÷ --highlight=none (time)" "$(ratio "$(wall pdf3mb.c pdf)" "$(wall pdf3mb.c plain)")" 1.5
target "PDF 300 KB highlighted: qlncl ÷ enscript -E (time)" "$(ratio "$(wall pdf300k.c pdf)" "$(wall pdf300k.c enscript_e)")" 0.1
target "PDF 300 KB highlighted: qlncl ÷ enscript -E (size)" \
  "$(ratio "${size[pdf300k.c,pdf]}" "${size[pdf300k.c,enscript_e]}")" 1.0

target "project into one document: qlncl ÷ pr" "$(ratio "$(wall tree.list files)" "$(wall tree.list files_pr)")" 0.15
target "project into one document: --contents ÷ without" "$(ratio "$(wall tree.list files_contents)" "$(wall tree.list files)")" 1.4
target "project into one document: qlncl ÷ cat -n" "$(ratio "$(wall tree.list files)" "$(wall tree.list files_cat)")" 1.5
target "project as a directory ÷ its files named" "$(ratio "$(wall tree.list dir)" "$(wall tree.list named)")" 1.1
target "project as a git work tree ÷ its files named" "$(ratio "$(wall tree.list dir_git)" "$(wall tree.list named)")" 1.1
target "project as one PDF with contents: qlncl ÷ enscript \\| ps2pdf" \
  "$(ratio "$(wall tree300.list files_pdf)" "$(wall tree300.list files_enscript)")" 0.15
target "project: peak MiB, $(wc -l < tree.list) files ÷ 300 files" \
  "$(ratio "${peak[tree.list,files]}" "${peak[tree300.list,files]}")" 1.1
# The PDF of the 1 GiB line, once: its peak memory, highlighted (the
# line's first MiB) and not.  It takes minutes; BENCH_PDF_LINE=no leaves
# it out.
[ "${BENCH_PDF_LINE:-yes}" = no ] && exit 0
for o in --highlight=auto --highlight=none; do
  /usr/bin/time -f '%M' -o rss "$bin" --quiet --pdf "$o" --output=/dev/null line.c || true
  pdfpeak[${o#--highlight=}]=$(tail -1 rss)
done
target "PDF of the 1 GiB line: peak MiB, highlighted" "$(awk -v k="${pdfpeak[auto]}" 'BEGIN { printf "%.1f", k / 1024 }')" 64
target "PDF of the 1 GiB line: peak MiB, --highlight=none" "$(awk -v k="${pdfpeak[none]}" 'BEGIN { printf "%.1f", k / 1024 }')" 32
