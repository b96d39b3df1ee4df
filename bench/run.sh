#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds the benchmarks (Release), then runs them all and
# prints the tables: the in-process medians with their ratios to the floor
# (rezi-bench), then whole processes and start-up (rezi-bench-processes).
#   bench/run.sh [BUILD_DIR]      default: build-bench beside the source folder
# REZI_BENCH_REPETITIONS (default 10) and REZI_BENCH_RUNS (default 7) set the
# number of samples; extra arguments for rezi-bench go in REZI_BENCH_ARGS;
# REZI_BENCH_CPUS (for example 2,3) pins everything to those CPUs.
set -euo pipefail

source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$(realpath -m "${1:-${source_dir}/../build-bench}")"
jobs="$(( $(nproc) < 2 ? 1 : 2 ))"

cmake -S "${source_dir}" -B "${build_dir}" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DREZI_BUILD_BENCH=ON -DREZI_BUILD_TESTS=OFF >/dev/null
cmake --build "${build_dir}" -j"${jobs}" --target \
  rezi-bench rezi-bench-floor rezi-bench-once rezi-bench-startup-form \
  rezi-bench-startup-bare rezi-bench-processes

# The feed dump's --count mode is timed beside the others when it builds.
cmake --build "${build_dir}" -j"${jobs}" --target ruvo-dump >/dev/null 2>&1 ||
  echo "(ruvo-dump did not build; its row is left out)" >&2

bin="${build_dir}/bench"
if [[ ! -x "${bin}/rezi-bench" ]]; then
  echo "The benchmarks were not built: they need Google Benchmark and Qt 6." >&2
  exit 1
fi

pin=()
if [[ -n "${REZI_BENCH_CPUS:-}" ]]; then pin=(taskset -c "${REZI_BENCH_CPUS}"); fi
log="${build_dir}/rezi-bench.log"

echo "== In one process: Google Benchmark, ${REZI_BENCH_REPETITIONS:-10} repetitions in random order"
echo "   (WebEngine's messages and the run's context go to ${log})"
# shellcheck disable=SC2086
"${pin[@]}" "${bin}/rezi-bench" --benchmark_repetitions="${REZI_BENCH_REPETITIONS:-10}" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  ${REZI_BENCH_ARGS:-} 2>"${log}"
echo
echo "== Whole processes"
"${pin[@]}" "${bin}/rezi-bench-processes" --runs "${REZI_BENCH_RUNS:-7}"
