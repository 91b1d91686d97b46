#!/bin/bash
# Sheets of real trees: how many sheets qlncl --pdf takes, how long and
# how large, at one and two pages a sheet, beside enscript and a2ps on
# the same files, and how many of qlncl's sheets hold only a page's last
# lines (a spill).
#
#     bench/sheets.sh [RUNS]        (make bench builds what it needs first)
#
# QLNCL=path measures another build of qlncl (an older one, say) in its
# place.  The trees come from Debian packages (tools/deps bench):
#   C     X11's transport sources and the Tcl/Tk headers: tab-indented C,
#         form feeds between sections (xtrans-dev, tcl8.6-dev, tk8.6-dev)
#   Python  the standard library's email package (libpython3.11-minimal)
# Needs pdfinfo, enscript, a2ps, ps2pdf and /usr/bin/time.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
bin=${QLNCL:-$PWD/build/qlncl}
for tool in /usr/bin/time enscript a2ps ps2pdf pdfinfo; do
  command -v "$tool" > /dev/null || { echo "bench: needs $tool (tools/deps bench)" >&2; exit 2; }
done
[ -x "$bin" ] || { echo "bench: build first (make bench)" >&2; exit 2; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export SOURCE_DATE_EPOCH=1700000000 TZ=UTC PAPERSIZE=a4

declare -A trees=(
  [C]="$(ls /usr/include/X11/Xtrans/*.[ch] /usr/include/tcl8.6/*.h 2> /dev/null | tr '\n' ' ')"
  [Python]="$(find /usr/lib/python3.11/email -name '*.py' 2> /dev/null | sort | tr '\n' ' ')"
)
for t in C Python; do
  [ -n "${trees[$t]}" ] || { echo "bench: the $t tree is not installed (tools/deps bench)" >&2; exit 2; }
done

run() {  # run TOOL UP FILES...: the document in $dir/out.pdf
  local tool=$1 up=$2
  shift 2
  case $tool in
    qlncl) "$bin" --quiet --pdf --up="$up" --output="$dir/out.pdf" "$@" || true ;;  # 1 after a complete run
    enscript) if [ "$up" = 1 ]; then enscript -q -C -E -M A4 -p - "$@"; else enscript -q -C -E -M A4 -2 -r -p - "$@"; fi |
                ps2pdf -sPAPERSIZE=a4 - "$dir/out.pdf" ;;
    a2ps) a2ps -q --line-numbers=1 -M A4 -"$up" -o - "$@" 2> /dev/null | ps2pdf -sPAPERSIZE=a4 - "$dir/out.pdf" ;;
  esac
}

sheets() { pdfinfo "$dir/out.pdf" | awk '/^Pages:/ { print $2 }'; }

# The listing pages of the text listing, one document of the same files
# with tabs expanded as --pdf expands them:
# at one page a sheet, every sheet past them is a spill.
pages() {  # pages FILES...
  "$bin" --quiet --tabs=8 --output="$dir/out.txt" "$@" || true
  echo $(( $(grep -c $'^\f$' "$dir/out.txt") + 1 ))
}

printf '%s, %s runs each, the median wall time\n\n' "$(date -u +%Y-%m-%d)" "$runs"
printf '| tree | files | lines | listing pages | up | tool | sheets | wall s | size KB |\n'
printf '|---|---|---|---|---|---|---|---|---|\n'
for t in C Python; do
  # shellcheck disable=SC2086  # the file names hold no blanks
  set -- ${trees[$t]}
  files=$# lines=$(cat "$@" | wc -l) listed=$(pages "$@")
  for up in 1 2; do
    for tool in qlncl enscript a2ps; do
      walls=
      for ((i = 0; i < runs; i++)); do
        rm -f "$dir/out.pdf"
        /usr/bin/time -f %e -o "$dir/time" bash -c "$(declare -f run); bin='$bin' dir='$dir' run \"\$@\"" \
          run "$tool" "$up" "$@"
        walls+="$(tail -1 "$dir/time") "
      done
      wall=$(tr ' ' '\n' <<< "$walls" | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
      printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$t" "$files" "$lines" "$listed" "$up" "$tool" \
        "$(sheets)" "$wall" "$(( $(stat -c %s "$dir/out.pdf") / 1024 ))"
    done
  done
done
