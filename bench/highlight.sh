#!/bin/bash
# Times the highlighted PDF run against the plain one (--highlight=none)
# of the same file, on inputs whose highlighting costs the syntax library
# more than linear time or memory (minified lines, nested comments, a
# Markdown fence, a Properties line without '='), then on an input for
# every language the library knows (bench/languages.cpp: about 1 MB of
# its own keywords, comment markers and string delimiters, nested and
# unclosed), and prints for each the ratio of the wall-time medians and
# how far the highlighted run's peak memory is above the plain one's;
# of the languages, the ten slowest by that ratio.
#
#     bench/highlight.sh [RUNS [LANGUAGE_RUNS]]     (defaults 3 and 1)
#
# OLD=path also times an older build against this one on the 3 MB and
# the 300 KB source that bench/run.sh makes (highlighted, in turns).
# Needs /usr/bin/time, and build/qlncl_languages and build/qlncl_gen:
#     cmake --build build --target qlncl_languages qlncl_gen
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
language_runs=${2:-1}
bin=${QLNCL:-$PWD/build/qlncl}
languages=$PWD/build/qlncl_languages
gen=$PWD/build/qlncl_gen
dir=${BENCH_DIR:-/tmp/qlncl-bench}/highlight
[ -x /usr/bin/time ] || { echo "bench: needs /usr/bin/time (tools/deps bench)" >&2; exit 2; }
[ -x "$bin" ] && [ -x "$languages" ] && [ -x "$gen" ] ||
  { echo "bench: build first (cmake --build build --target qlncl_languages qlncl_gen)" >&2; exit 2; }
mkdir -p "$dir/languages"
cd "$dir"
export SOURCE_DATE_EPOCH=1700000000 TZ=UTC

# a line of N bytes made of S repeated; N lines that are each S (yes ends on SIGPIPE)
line() { { yes "$2" | tr -d '\n' | head -c "$1"; } || true; echo; }
lines() { { yes "$2" | head -n "$1"; } || true; }
nested=$(line 1000 '/*')
[ -s min89.js ] || line 89000 'function(a,b){return a+b}var x="s",y=/r+e/g;if(x<y)x++;' > min89.js
[ -s min178.js ] || line 178000 'function(a,b){return a+b}var x="s",y=/r+e/g;if(x<y)x++;' > min178.js
[ -s min356.js ] || line 356000 'function(a,b){return a+b}var x="s",y=/r+e/g;if(x<y)x++;' > min356.js
[ -s nested.rs ] || lines 4000 "$nested" > nested.rs
[ -s nested20.rs ] || lines 20000 "$nested" > nested20.rs
[ -s nested64.rs ] || lines 64000 "$nested" > nested64.rs
[ -s megabyte.rs ] || for i in 1 2 3 4 5 6 7 8; do line 1000000 '/*'; done > megabyte.rs
[ -s fence.md ] || { line 32000 '`'; lines 1000 x; } > fence.md
[ -s p.properties ] || line 20000 'key.part' > p.properties
[ -s languages/list ] || "$languages" languages > languages/list
[ -s source3m.c ] || "$gen" source 3000000 > source3m.c
[ -s source300k.c ] || head -c 300000 source3m.c > source300k.c

declare -A label=([min89.js]="one minified line, 89 KB" [min178.js]="one minified line, 178 KB"
                  [min356.js]="one minified line, 356 KB" [nested.rs]="/* 500 times a line, 4,000 lines"
                  [nested20.rs]="/* 500 times a line, 20 MB" [nested64.rs]="/* 500 times a line, 64 MB"
                  [megabyte.rs]="8 lines of 1 MB of /*" [fence.md]="a fence of 32,000 \`, 1,000 lines after"
                  [p.properties]="a Properties line of 20 KB without =" [source3m.c]="ordinary C, 3 MB (for comparison)")
inputs=(min89.js min178.js min356.js nested.rs nested20.rs nested64.rs megabyte.rs fence.md p.properties source3m.c)

# run BIN INPUT HOW [LANGUAGE]: microseconds of wall time, then peak KiB
run() {
  local options=(--quiet --pdf --output=out.pdf)
  [ "$3" = plain ] && options+=(--highlight=none)
  [ -n "${4:-}" ] && [ "$3" = styled ] && options+=("--language=$4")
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o rss "$1" "${options[@]}" "$2" 2> /dev/null || true
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 )) $(tail -1 rss)"
}
median() { tr ' ' '\n' <<< "$1" | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# measure INPUT N [LANGUAGE]: "ratio peak_above_plain_MiB styled_s plain_s", runs taken in turns
measure() {
  local styled= plain= speak=0 ppeak=0 t k
  for ((i = 0; i < $2; i++)); do
    read -r t k < <(run "$bin" "$1" styled "${3:-}")
    styled+="$t "
    (( k > speak )) && speak=$k
    read -r t k < <(run "$bin" "$1" plain)
    plain+="$t "
    (( k > ppeak )) && ppeak=$k
  done
  awk -v s="$(median "$styled")" -v p="$(median "$plain")" -v sk="$speak" -v pk="$ppeak" \
    'BEGIN { printf "%.2f %.1f %.3f %.3f\n", s / p, (sk - pk) / 1024, s / 1e6, p / 1e6 }'
}

verdict() { awk -v r="$1" -v m="$2" 'BEGIN { print r <= 3 && m <= 64 ? "met" : "not met" }'; }

printf '%s, %s cores, %s runs each, medians\n\n' "$(date -u +%Y-%m-%d)" "$(nproc)" "$runs"
printf '| input | highlighted s | plain s | time ÷ plain (≤ 3) | peak MiB above plain (≤ 64) | |\n'
printf '|---|---|---|---|---|---|\n'
for f in "${inputs[@]}"; do
  read -r ratio above styled plain < <(measure "$f" "$runs")
  printf '| %s | %s | %s | %s | %s | %s |\n' "${label[$f]}" "$styled" "$plain" "$ratio" "$above" \
    "$(verdict "$ratio" "$above")"
done

# every language: its own input, --language naming it
: > languages.tsv
while IFS=$'\t' read -r file name; do
  read -r ratio above styled plain < <(measure "languages/$file" "$language_runs" "$name")
  printf '%s\t%s\t%s\t%s\t%s\n' "$ratio" "$above" "$styled" "$plain" "$name" >> languages.tsv
done < languages/list
count=$(wc -l < languages.tsv)
printf '\nEvery language (%s), its own 1 MB input, %s run(s) each: the ten slowest\n\n' "$count" "$language_runs"
printf '| language | highlighted s | plain s | time ÷ plain (≤ 3) | peak MiB above plain (≤ 64) | |\n'
printf '|---|---|---|---|---|---|\n'
sort -t$'\t' -k1 -gr languages.tsv > slowest.tsv
while IFS=$'\t' read -r ratio above styled plain name; do
  printf '| %s | %s | %s | %s | %s | %s |\n' "$name" "$styled" "$plain" "$ratio" "$above" "$(verdict "$ratio" "$above")"
done < <(head -10 slowest.tsv)
awk -F'\t' '{ if ($1 > 3 || $2 > 64) bad++; if ($2 > most) most = $2 }
  END { printf "\nlanguages over a limit: %d of %d; the most memory above plain: %.1f MiB\n", bad, NR, most }' languages.tsv

# ordinary code: this build against an older one, highlighted, in turns
[ -z "${OLD:-}" ] && exit 0
printf '\n| ordinary source, highlighted | this build s | older build s | ratio |\n|---|---|---|---|\n'
for f in source3m.c source300k.c; do
  new= old=
  for ((i = 0; i < runs; i++)); do
    read -r t k < <(run "$bin" "$f" styled)
    new+="$t "
    read -r t k < <(run "$OLD" "$f" styled)
    old+="$t "
  done
  awk -v f="$f" -v n="$(median "$new")" -v o="$(median "$old")" \
    'BEGIN { printf "| %s | %.3f | %.3f | %.2f |\n", f, n / 1e6, o / 1e6, n / o }'
done
