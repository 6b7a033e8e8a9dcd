#!/usr/bin/env bash
# The project's test command. Stages, each timed:
#   1. the AddressSanitizer/UndefinedBehaviorSanitizer build (debug
#      information, no optimisation) and every test, run once there;
#   2. the release build: the main job's programs and the benchmarks;
#   3. the clang build of the libFuzzer targets, each run briefly on its
#      seed corpus (TQDX_FUZZ_SECONDS, 15 by default).
# Compilations go through ccache (the presets set it as the compiler
# launcher, relative to the source folder, so a clone elsewhere hits the
# same cache).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure-packages.sh

stage_start=0
stage_times=()
begin_stage() {
  stage_name="$1"
  stage_start=$(date +%s)
  echo "== $stage_name"
}
end_stage() {
  local seconds=$(( $(date +%s) - stage_start ))
  stage_times+=("$stage_name ${seconds}s")
  echo "== $stage_name: ${seconds}s"
}

begin_stage "asan-ubsan build and tests"
cmake --preset asan-ubsan >/dev/null
cmake --build --preset asan-ubsan
jobs=$(nproc); [ "$jobs" -ge 2 ] || jobs=2
ctest --preset asan-ubsan --parallel "$jobs"
test_count=$(ctest --preset asan-ubsan -N | sed -n 's/^Total Tests: //p')
end_stage

begin_stage "release build"
cmake --preset release >/dev/null
cmake --build --preset release
end_stage

begin_stage "fuzz build and runs"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
fuzz_seconds="${TQDX_FUZZ_SECONDS:-15}"
fuzz_count=0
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
  fuzz_count=$((fuzz_count + 1))
done
end_stage

times=$(printf '%s, ' "${stage_times[@]}")
echo "All passed: ${test_count} tests under ASan/UBSan, the release build with the benchmarks, ${fuzz_count} fuzz targets for ${fuzz_seconds}s each (${times%, })."
