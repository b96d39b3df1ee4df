#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times two commands as whole processes, in turn (B A B A ...), after warm-up
# pairs, with /usr/bin/time; prints the median wall time and peak resident
# memory of each (min–max) and the median of the pair-by-pair ratio A/B with
# its range. Nothing is judged: the figures are for the reader.
#   bench/pairs.sh [-n PAIRS] [-w WARMUP] 'COMMAND_B' COMMAND_A [ARG...]
# COMMAND_B (the reference, a floor) is split as the shell splits words;
# both commands' output is thrown away. Defaults: 15 pairs, 2 warm-up pairs.
set -euo pipefail

pairs=15
warmup=2
while getopts "n:w:" option; do
  case "${option}" in
    n) pairs="${OPTARG}" ;;
    w) warmup="${OPTARG}" ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [[ $# -lt 2 ]]; then
  echo "usage: bench/pairs.sh [-n PAIRS] [-w WARMUP] 'COMMAND_B' COMMAND_A [ARG...]" >&2
  exit 2
fi
if [[ ! -x /usr/bin/time ]]; then
  echo "GNU time is needed (apt-get install time)." >&2
  exit 1
fi
read -r -a reference <<<"$1"
shift

work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT

# Prints "wall_seconds peak_kib" of one run: the wall time to the
# microsecond from the shell's clock (GNU time gives hundredths), the peak of
# the largest process the command waited for from GNU time.
once() {
  local start="${EPOCHREALTIME}"
  /usr/bin/time -f "%M" -o "${work}/time" "$@" >/dev/null 2>"${work}/stderr" || {
    echo "failed: $*" >&2
    tail -n 5 "${work}/stderr" >&2
    exit 1
  }
  local end="${EPOCHREALTIME}"
  awk -v s="${start}" -v e="${end}" -v m="$(tail -n 1 "${work}/time")" \
    'BEGIN { printf "%.6f %s\n", e - s, m }'
}

for ((run = 0; run < warmup + pairs; ++run)); do
  read -r bw bm < <(once "${reference[@]}")
  read -r aw am < <(once "$@")
  if ((run < warmup)); then continue; fi
  echo "${aw} ${am} ${bw} ${bm}" >>"${work}/runs"
done

# Prints "median min max" of one column.
stats() { sort -g | awk '{ v[NR] = $1 } END { printf "%s %s %s\n", v[int((NR + 1) / 2)], v[1], v[NR] }'; }
column() { awk -v c="$1" '{ print $c }' "${work}/runs" | stats; }
read -r aw awl awh < <(column 1)
read -r am aml amh < <(column 2)
read -r bw bwl bwh < <(column 3)
read -r bm bml bmh < <(column 4)
read -r rw rwl rwh < <(awk '{ if ($3 > 0) printf "%.4f\n", $1 / $3 }' "${work}/runs" | stats)
echo "${pairs} pairs after ${warmup} warm-up pairs; medians (min–max)"
printf 'A wall %.3f s (%.3f–%.3f), peak %.1f MiB (%.1f–%.1f)\n' "${aw}" "${awl}" "${awh}" \
  "$(awk -v k="${am}" 'BEGIN { print k / 1024 }')" "$(awk -v k="${aml}" 'BEGIN { print k / 1024 }')" \
  "$(awk -v k="${amh}" 'BEGIN { print k / 1024 }')"
printf 'B wall %.3f s (%.3f–%.3f), peak %.1f MiB (%.1f–%.1f)\n' "${bw}" "${bwl}" "${bwh}" \
  "$(awk -v k="${bm}" 'BEGIN { print k / 1024 }')" "$(awk -v k="${bml}" 'BEGIN { print k / 1024 }')" \
  "$(awk -v k="${bmh}" 'BEGIN { print k / 1024 }')"
printf 'A/B wall %.2f (%.2f–%.2f)\n' "${rw}" "${rwl}" "${rwh}"
