#!/bin/bash
# Times qlncl against its peers on generated inputs and prints, for each
# input and command, the median wall and CPU (user + system) time of RUNS
# runs, qlncl's wall time as a fraction of it, and the peak resident memory.  Runs go round-robin, so
# every ratio compares figures taken side by side.
#
#     bench/run.sh [RUNS]        (make bench builds what it needs first)
#
# Needs GNU pr, cat, dd and /usr/bin/time (Debian: coreutils, time).  The
# inputs (about 1 GB) are made in BENCH_DIR, /tmp/qlncl-bench by default.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
bin=$PWD/build/qlncl
gen=$PWD/build/qlncl_gen
dir=${BENCH_DIR:-/tmp/qlncl-bench}
[ -x /usr/bin/time ] || { echo "bench: needs /usr/bin/time (apt-get install time)" >&2; exit 2; }
[ -x "$bin" ] && [ -x "$gen" ] || { echo "bench: build first (make bench)" >&2; exit 2; }
mkdir -p "$dir"
cd "$dir"

"$gen" source 200000000 > source.c
head -c 100000000 source.c > half.c
"$gen" line 268435456 > line.c
"$gen" noline 268435456 > noline.c

inputs=(source.c half.c line.c noline.c)
declare -A label=([source.c]="source 200 MB" [half.c]="its first 100 MB"
                  [line.c]="one 256 MiB line" [noline.c]="256 MiB, no newline")
commands=(qlncl pr cat dd)
declare -A title=([qlncl]="qlncl (defaults)" [pr]="pr -n -l60 -w80" [cat]="cat -n" [dd]="dd bs=1M")

run() {  # run COMMAND INPUT: the whole process, its output to a file; peak KiB and CPU s to rss
  local timed=(/usr/bin/time -f '%M %U %S' -o rss)
  case $1 in
    qlncl) "${timed[@]}" "$bin" "$2" > /dev/null ;;  # the listing goes beside the input
    pr) "${timed[@]}" pr -n -l60 -w80 "$2" > out ;;
    cat) "${timed[@]}" cat -n "$2" > out ;;
    dd) "${timed[@]}" dd bs=1M if="$2" of=out status=none ;;
  esac
}

measured() {  # the commands run on an input: the half is there for qlncl's scaling only
  [ "$1" = half.c ] && echo qlncl || echo "${commands[@]}"
}

declare -A times cpus peak
for ((i = 0; i < runs; i++)); do
  for f in "${inputs[@]}"; do
    for c in $(measured "$f"); do
      rm -f out ./*.qln  # every run starts with no old output and nothing waiting to be written
      sync
      start=$(date +%s%N)
      run "$c" "$f" || true  # qlncl ends with 1 after a complete run
      end=$(date +%s%N)
      times[$f,$c]+="$(( (end - start) / 1000 )) "
      read -r kib user sys < <(tail -1 rss)
      cpus[$f,$c]+="$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%d", (u + s) * 1e6 }') "
      (( kib > ${peak[$f,$c]:-0} )) && peak[$f,$c]=$kib
    done
  done
done

median() { tr ' ' '\n' <<< "$1" | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds() { awk -v us="$1" 'BEGIN { printf "%.3f", us / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

printf '%s, %s cores, %s runs each, medians\n\n' "$(date -u +%Y-%m-%d)" "$(nproc)" "$runs"
printf '| input | command | wall s | cpu s | qlncl ÷ it (wall) | peak MiB |\n|---|---|---|---|---|---|\n'
for f in "${inputs[@]}"; do
  q=$(median "${times[$f,qlncl]}")
  for c in $(measured "$f"); do
    m=$(median "${times[$f,$c]}")
    printf '| %s | %s | %s | %s | %s | %s |\n' "${label[$f]}" "${title[$c]}" "$(seconds "$m")" \
      "$(seconds "$(median "${cpus[$f,$c]}")")" "$(ratio "$q" "$m")" \
      "$(awk -v k="${peak[$f,$c]}" 'BEGIN { printf "%.1f", k / 1024 }')"
  done
done
printf '\nscaling: qlncl on 200 MB ÷ qlncl on its first 100 MB = %s wall, %s cpu\n' \
  "$(ratio "$(median "${times[source.c,qlncl]}")" "$(median "${times[half.c,qlncl]}")")" \
  "$(ratio "$(median "${cpus[source.c,qlncl]}")" "$(median "${cpus[half.c,qlncl]}")")"
