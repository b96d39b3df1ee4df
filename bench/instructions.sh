#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Counts the instructions of a whole load against the floors', in one run:
# the SAX floor (libcurl into libxml2's SAX2 push parser, each item's four
# fields kept as strings), the tree floor (the push parser's tree, XPath,
# every title) and `ruvo-dump --count URL`, each under callgrind with every
# process it starts traced, over the same generated feed served from 127.0.0.1.
#   bench/instructions.sh [BUILD_DIR]   default: build-bench beside the source folder
# REZI_BENCH_ITEMS (default 10000) sets the feed's size, REZI_BENCH_FORMAT=atom
# and REZI_BENCH_DESCRIPTION_BYTES its kind (feedgenerator.h). REZI_BENCH_JSON=1
# counts `ruvo-dump URL` against the SAX floor writing the same JSON.
# REZI_BENCH_DUMP=PROGRAM counts another build's ruvo-dump. REZI_BENCH_STORE=1
# counts `ruvo-dump --store DIR --count URL`, the second load through a
# reading store the first made, and prints apart what the session's writing
# thread counted after the listing (the rest is what the listing waits for). The counts of
# every process a command runs (forked helpers and children included) are
# summed. REZI_BENCH_KEEP=DIR keeps the callgrind files (DIR/sax, DIR/floor,
# DIR/dump) for callgrind_annotate.
set -euo pipefail

source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$(realpath -m "${1:-${source_dir}/../build-bench}")"
items="${REZI_BENCH_ITEMS:-10000}"
jobs="$(( $(nproc) < 2 ? 1 : 2 ))"

if ! command -v valgrind >/dev/null; then
  echo "valgrind is needed (apt-get install valgrind)." >&2
  exit 1
fi

cmake -S "${source_dir}" -B "${build_dir}" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DREZI_BUILD_BENCH=ON -DREZI_BUILD_TESTS=OFF >/dev/null
cmake --build "${build_dir}" -j"${jobs}" --target rezi-bench-floor rezi-bench-sax-floor rezi-bench-serve ruvo-dump
floor="${build_dir}/bench/rezi-bench-floor"
sax="${build_dir}/bench/rezi-bench-sax-floor"
serve="${build_dir}/bench/rezi-bench-serve"
dump="${REZI_BENCH_DUMP:-${build_dir}/tools/ruvo-dump}"
json="${REZI_BENCH_JSON:-}"
if [[ ! -x "${floor}" || ! -x "${sax}" || ! -x "${serve}" ]]; then
  echo "The benchmarks were not built: they need Google Benchmark and Qt 6." >&2
  exit 1
fi

work="$(mktemp -d)"
keep="${REZI_BENCH_KEEP:-}"
server_pid=""
cleanup() {
  if [[ -n "${server_pid}" ]]; then
    exec {server_in}>&- 2>/dev/null || true
    wait "${server_pid}" 2>/dev/null || true
  fi
  if [[ -n "${keep}" ]]; then
    mkdir -p "${keep}"
    cp -r "${work}/sax" "${work}/floor" "${work}/dump" "${keep}/" 2>/dev/null || true
  fi
  rm -rf "${work}"
}
trap cleanup EXIT

# The server runs until its standard input, a pipe held open here, ends.
mkfifo "${work}/serve.in"
"${serve}" "${items}" <"${work}/serve.in" >"${work}/serve.out" &
server_pid=$!
exec {server_in}>"${work}/serve.in"
for _ in $(seq 600); do
  [[ -s "${work}/serve.out" ]] && break
  sleep 0.1
done
url="$(head -n 1 "${work}/serve.out")"
if [[ -z "${url}" ]]; then
  echo "The feed server did not start." >&2
  exit 1
fi

# Runs a command under callgrind, one output file a process, and prints the
# sum of their instruction totals and the number of processes. A forked child
# starts with its parent's counts so far: each process dumps them and starts
# again from zero just before it forks (the dumps are parts of its file,
# counted once), so that the sum counts every instruction once.
count() {
  local name="$1"
  shift
  mkdir "${work}/${name}"
  valgrind --tool=callgrind --trace-children=yes --separate-threads=yes --dump-before='*fork' \
    --callgrind-out-file="${work}/${name}/callgrind.out.%p" "$@" \
    >"${work}/${name}.stdout" 2>"${work}/${name}.stderr" || {
    echo "${name} failed under callgrind:" >&2
    tail -n 20 "${work}/${name}.stderr" >&2
    exit 1
  }
  local total=0 file value
  for file in "${work}/${name}"/callgrind.out.*; do
    value="$(awk '/^totals:/ {print $2; found=1} END {if (!found) exit 1}' "${file}" ||
      awk '/^summary:/ {print $2}' "${file}")"
    total=$((total + value))
  done
  local processes
  processes="$(find "${work}/${name}" -name 'callgrind.out.*' | sed 's/.*callgrind\.out\.\([0-9]*\).*/\1/' |
    sort -u | wc -l)"
  echo "${total} ${processes}"
}

if [[ -n "${json}" ]]; then
  read -r sax_total sax_files < <(count sax "${sax}" --json "${url}")
  read -r dump_total dump_files < <(count dump "${dump}" "${url}")
  listed="$(grep -c '^  {"title"' "${work}/dump.stdout" || true)"
  dump_name="ruvo-dump URL"
  sax_name="SAX floor --json"
else
  read -r sax_total sax_files < <(count sax "${sax}" "${url}")
  read -r floor_total floor_files < <(count floor "${floor}" "${url}")
  if [[ -n "${REZI_BENCH_STORE:-}" ]]; then
    mkdir "${work}/store"
    "${dump}" --store "${work}/store" --count "${url}" >/dev/null
    read -r dump_total dump_files < <(count dump "${dump}" --store "${work}/store" --count "${url}")
  else
    read -r dump_total dump_files < <(count dump "${dump}" --count "${url}")
  fi
  listed="$(tr -d '[:space:]' <"${work}/dump.stdout")"
  dump_name="ruvo-dump${REZI_BENCH_STORE:+ --store DIR} --count"
  sax_name="SAX floor"
fi
if [[ "${listed}" != "${items}" ]]; then
  echo "${dump_name} listed '${listed}' headlines, not ${items}." >&2
  exit 1
fi

echo "Instructions (callgrind, every process summed), ${items} items over 127.0.0.1"
echo
echo "| command | processes | instructions | ratio to the SAX floor |"
echo "|---|---|---|---|"
grouped() { sed -e ':a' -e 's/\B[0-9]\{3\}\>/,&/' -e 'ta' <<<"$1"; }
ratio() { awk -v a="$1" -v b="${sax_total}" 'BEGIN {printf "%.3fx", a / b}'; }
printf '| %s | %d | %s | 1.000x |\n' "${sax_name}" "${sax_files}" "$(grouped "${sax_total}")"
if [[ -z "${json}" ]]; then
  printf '| tree floor | %d | %s | %s |\n' "${floor_files}" "$(grouped "${floor_total}")" \
    "$(ratio "${floor_total}")"
fi
printf '| %s | %d | %s | %s |\n' "${dump_name}" "${dump_files}" "$(grouped "${dump_total}")" \
  "$(ratio "${dump_total}")"
if [[ -n "${REZI_BENCH_STORE:-}" ]]; then
  # The first process is ruvo-dump itself; its threads past the first write the store.
  first="$(find "${work}/dump" -name 'callgrind.out.*' | sed 's/.*callgrind\.out\.\([0-9]*\).*/\1/' |
    sort -n | head -n 1)"
  after=0
  for file in "${work}/dump/callgrind.out.${first}"*; do
    [[ "${file}" == *-01 ]] && continue
    value="$(awk '/^totals:/ {print $2; found=1} END {if (!found) exit 1}' "${file}" ||
      awk '/^summary:/ {print $2}' "${file}")"
    after=$((after + value))
  done
  printf '| of which the store written after the listing | | %s | |\n' "$(grouped "${after}")"
  printf '| of which the listing waits for | | %s | %s |\n' "$(grouped "$((dump_total - after))")" \
    "$(ratio "$((dump_total - after))")"
fi
