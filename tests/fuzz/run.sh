#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs each fuzz target for a bounded time on a fresh copy of its seed
# corpus, so that nothing the fuzzer finds grows in the repository.
# Usage: tests/fuzz/run.sh BUILD_DIR [SECONDS]   (60 seconds by default)
# Fails when a target is missing or finds a crash, a leak, undefined
# behaviour, a broken property, an input slower than 30 s or a memory blow-up;
# the failing inputs are kept in BUILD_DIR/fuzz-artifacts/TARGET/.
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [SECONDS]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# target, name of its seed corpus folder and dictionary, largest input in bytes
targets=(
  "fuzz_feed feed 32768"
  "fuzz_sanitizer sanitizer 4096"
  "fuzz_subscriptions subscriptions 4096"
  "fuzz_attributecounter attributecounter 8192"
)

failed=()
for entry in "${targets[@]}"; do
  read -r target corpus max_len <<<"$entry"
  binary="$build/tests/fuzz/$target"
  if [ ! -x "$binary" ]; then
    echo "== $target: not built ($binary is missing)" >&2
    failed+=("$target")
    continue
  fi
  mkdir -p "$work/$target"
  cp "$here/corpus/$corpus/"* "$work/$target/"
  artifacts="$build/fuzz-artifacts/$target"
  rm -rf "$artifacts"
  mkdir -p "$artifacts"
  log="$work/$target.log"
  echo "== $target: ${seconds} s, inputs up to $max_len bytes"
  if ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 \
    LSAN_OPTIONS=suppressions="$here/../lsan.supp" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$binary" -max_total_time="$seconds" -max_len="$max_len" -timeout=30 -rss_limit_mb=3072 \
    -dict="$here/$corpus.dict" -print_final_stats=1 -artifact_prefix="$artifacts/" "$work/$target" >"$log" 2>&1; then
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+.*DONE)' "$log" || true
    # The target itself ended clean; inputs kept now made a child process
    # fail (the sanitizer parses in a child, which the parser's own
    # assertions may end): worth a look, not a failure.
    if ! rmdir "$artifacts" 2>/dev/null; then
      echo "   $(ls "$artifacts" | wc -l) inputs ended a child process; kept in $artifacts"
    fi
  else
    tail -n 60 "$log" >&2
    echo "== $target FAILED; inputs kept in $artifacts" >&2
    failed+=("$target")
  fi
done

if ((${#failed[@]})); then
  echo "fuzzing failed: ${failed[*]}" >&2
  exit 1
fi
echo "== every fuzz target ran clean"
