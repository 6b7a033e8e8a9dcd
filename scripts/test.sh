#!/usr/bin/env bash
# Builds the debug and the AddressSanitizer/UndefinedBehaviorSanitizer
# configurations and runs every test in both, builds the release
# configuration, then runs each fuzz target briefly on its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure-packages.sh
for preset in debug asan-ubsan; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

# The release build (the main job's and the benchmarks') must compile too.
cmake --preset release >/dev/null
cmake --build --preset release

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
fuzz_seconds="${TQDX_FUZZ_SECONDS:-15}"
for target in build/fuzz/bin/*_fuzz; do
  name=$(basename "$target" _fuzz)
  work=$(mktemp -d)
  cp -r "fuzz/corpus/$name/." "$work/" 2>/dev/null || true
  echo "fuzzing $name for ${fuzz_seconds}s"
  "$target" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$work" >"$work.log" 2>&1 || {
    tail -40 "$work.log"
    echo "fuzz target $name failed"
    exit 1
  }
  rm -rf "$work" "$work.log"
done
