#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times to pixels on screen, each program against its floor, in pairs (floor
# and program in turn), under a private Xvfb with Qt's xcb platform; prints
# the medians, the median of the pair-by-pair ratio and its range.
#   bench/pixels.sh [BUILD_DIR]    default: build-bench beside the source folder
# It configures a Release build with the benchmarks and builds what it runs.
# REZI_BENCH_RUNS (default 15) pairs after one warm-up
# pair; REZI_BENCH_ITEMS (default 32767) items in the clicked feed;
# REZI_BENCH_ONLY=startup, click or page for one of the three; the page pair
# double-clicks the first of 100 items of about REZI_BENCH_DESCRIPTION_BYTES
# (default 5000) description bytes.
set -euo pipefail

source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$(realpath -m "${1:-${source_dir}/../build-bench}")"
bin="${build_dir}/bench"
program="${build_dir}/shell/rezi-duveruv"
runs="${REZI_BENCH_RUNS:-15}"
items="${REZI_BENCH_ITEMS:-32767}"
only="${REZI_BENCH_ONLY:-}"
jobs="$(( $(nproc) < 2 ? 1 : 2 ))"

if ! command -v Xvfb >/dev/null; then
  echo "Xvfb is needed (apt-get install xvfb)." >&2
  exit 1
fi
cmake -S "${source_dir}" -B "${build_dir}" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DREZI_BUILD_BENCH=ON -DREZI_BUILD_TESTS=OFF >/dev/null
cmake --build "${build_dir}" -j"${jobs}" --target rezi-duveruv rezi-bench-pixels \
  rezi-bench-window-bare rezi-bench-window-floor rezi-bench-window-form rezi-bench-window-page \
  rezi-bench-serve ruvo-dump
for needed in "${program}" "${bin}/rezi-bench-pixels" "${bin}/rezi-bench-window-bare" \
  "${bin}/rezi-bench-window-floor" "${bin}/rezi-bench-window-form" "${bin}/rezi-bench-window-page" \
  "${bin}/rezi-bench-serve"; do
  if [[ ! -x "${needed}" ]]; then
    echo "Not built: ${needed}" >&2
    exit 1
  fi
done

work="$(mktemp -d)"
server_input=""
xvfb=""
cleanup() {
  if [[ -n "${server_input}" ]]; then exec {server_input}>&-; fi
  if [[ -n "${xvfb}" ]]; then kill "${xvfb}" 2>/dev/null || true; fi
  rm -rf "${work}"
}
trap cleanup EXIT

# A private display, its number chosen by the server; no window manager.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"${work}/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [[ -s "${work}/display" ]] && break; sleep 0.05; done
display="$(head -n1 "${work}/display")"
if [[ -z "${display}" ]]; then
  echo "Xvfb did not start." >&2
  exit 1
fi
export DISPLAY=":${display}"
export QT_QPA_PLATFORM=xcb
# The programs' own messages; rezi-bench-pixels appends them here.
export REZI_BENCH_LOG="${build_dir}/rezi-bench-pixels.log"
: >"${REZI_BENCH_LOG}"

# Prints "median min max" of the numbers on standard input.
stats() { sort -g | awk '{ v[NR] = $1 } END { printf "%s %s %s\n", v[int((NR + 1) / 2)], v[1], v[NR] }'; }

# pair NAME FLOOR_COMMAND PROGRAM_COMMAND: runs the pairs, prints a row.
pair() {
  local name="$1" floor="$2" prog="$3" f p
  : >"${work}/floor"
  : >"${work}/prog"
  : >"${work}/ratio"
  for r in $(seq 0 "${runs}"); do
    # shellcheck disable=SC2086
    f="$("${bin}/rezi-bench-pixels" ${floor} || echo failed)"
    # shellcheck disable=SC2086
    p="$("${bin}/rezi-bench-pixels" ${prog} || echo failed)"
    if [[ "${r}" -eq 0 || "${f}" == failed || "${p}" == failed ]]; then continue; fi
    echo "${f}" >>"${work}/floor"
    echo "${p}" >>"${work}/prog"
    awk -v f="${f}" -v p="${p}" 'BEGIN { printf "%.3f\n", p / f }' >>"${work}/ratio"
  done
  read -r fm fl fh < <(stats <"${work}/floor")
  read -r pm pl ph < <(stats <"${work}/prog")
  read -r rm rl rh < <(stats <"${work}/ratio")
  printf "| %s | %.0f ms (%.0f–%.0f) | %.0f ms (%.0f–%.0f) | **%.2f×** (%.2f–%.2f) | %d |\n" \
    "${name}" "${fm}" "${fl}" "${fh}" "${pm}" "${pl}" "${ph}" "${rm}" "${rl}" "${rh}" \
    "$(wc -l <"${work}/ratio")"
}

echo "Pixels on screen (Xvfb ${DISPLAY}, xcb), ${runs} pairs after one warm-up, medians (min–max)"
echo
echo "| what | floor | program | ratio | pairs |"
echo "|---|---|---|---|---|"

if [[ -z "${only}" || "${only}" == startup ]]; then
  # The program writes its welcome page into its own folder; the floor shows
  # a copy of it. A first start writes it.
  "${bin}/rezi-bench-pixels" startup "${program}" >/dev/null
  cp "${build_dir}/shell/welcome.htm" "${work}/welcome.htm"
  pair "start-up to the welcome page painted" \
    "startup ${bin}/rezi-bench-window-bare ${work}/welcome.htm" "startup ${program}"
fi

if [[ -z "${only}" || "${only}" == click ]]; then
  exec {server_input}> >("${bin}/rezi-bench-serve" "${items}" >"${work}/urls")
  for _ in $(seq 600); do [[ -s "${work}/urls" ]] && break; sleep 0.1; done
  url="$(head -n1 "${work}/urls")"
  mkdir -p "${work}/form"
  pair "click \"Vorch\" to ${items} headlines painted" \
    "click ${bin}/rezi-bench-window-floor ${url}" \
    "click ${bin}/rezi-bench-window-form ${work}/form ${url}"
fi

if [[ -z "${only}" || "${only}" == page ]]; then
  # The floor shows in a bare view the page the program writes for the item.
  exec {page_input}> >(REZI_BENCH_DESCRIPTION_BYTES="${REZI_BENCH_DESCRIPTION_BYTES:-5000}" \
    "${bin}/rezi-bench-serve" 100 >"${work}/page-urls")
  for _ in $(seq 600); do [[ -s "${work}/page-urls" ]] && break; sleep 0.1; done
  page_url="$(head -n1 "${work}/page-urls")"
  mkdir -p "${work}/page" "${work}/page-form"
  "${build_dir}/tools/ruvo-dump" --page 0 --out "${work}/page" "${page_url}"
  pair "double click to the page painted (a 5 KB item)" \
    "page ${bin}/rezi-bench-window-page ${work}/page/ruvo.htm" \
    "page ${bin}/rezi-bench-window-form ${work}/page-form ${page_url}"
  exec {page_input}>&-
fi
