#!/usr/bin/env bash
# The project's test command. Stages, each timed:
#   1. the AddressSanitizer/UndefinedBehaviorSanitizer build (clang, line
#      tables, the libraries and programs lightly optimised, the test
#      programs not) and every test, run once there; the same build holds
#      the libFuzzer targets, its libraries carrying their coverage counters;
#   2. the release build: the libraries, the programs and the benchmarks
#      (no tests: they run in the first stage);
#   3. each libFuzzer target of the first stage's build run briefly on its
#      seed corpus (TQDX_FUZZ_SECONDS, 15 by default).
# Compilations go through ccache (the presets set it as the compiler
# launcher, relative to the source folder, so a clone elsewhere hits the
# same cache); the larger targets precompile the standard headers.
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
# The suites tally their program runs and the statuses and keys they swept.
export TQDX_TALLY_FILE="$PWD/build/asan-ubsan/tally.txt"
rm -f "$TQDX_TALLY_FILE"
# Undefined behaviour traps; AddressSanitizer then prints where. The watch of
# __tls_get_addr stays off (tests/CMakeLists.txt says why).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_sigill=1:intercept_tls_get_addr=0"
ctest --preset asan-ubsan --parallel "$jobs"
ctest_count=$(ctest --preset asan-ubsan -N | sed -n 's/^Total Tests: //p')
case_count=0
for program in build/asan-ubsan/bin/*_tests; do
  # Cases of suites or names marked DISABLED_ do not run, so they do not count.
  cases=$("$program" --gtest_list_tests |
    awk '/^[^ ]/ { off = ($1 ~ /(^|\/)DISABLED_/) } /^  / && !off && $1 !~ /^DISABLED_/ { n++ } END { print n + 0 }')
  case_count=$((case_count + cases))
done
tally() { awk -v kind="$1" '$1 == kind { sum += $2 } END { print sum + 0 }' "$TQDX_TALLY_FILE" 2>/dev/null || echo 0; }
end_stage

begin_stage "release build"
cmake --preset release >/dev/null
cmake --build --preset release
end_stage

begin_stage "fuzz runs"
fuzz_seconds="${TQDX_FUZZ_SECONDS:-15}"
# One target per core at a time, each on a copy of its seed corpus; a
# target that fails prints the end of its log.
fuzz_one() {
  local target="$1" seconds="$2" name work
  name=$(basename "$target" _fuzz)
  work=$(mktemp -d)
  cp -r "fuzz/corpus/$name/." "$work/" 2>/dev/null || true
  echo "fuzzing $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -print_final_stats=0 "$work" >"$work.log" 2>&1; then
    tail -40 "$work.log"
    echo "fuzz target $name failed"
    rm -rf "$work" "$work.log"
    return 1
  fi
  rm -rf "$work" "$work.log"
}
export -f fuzz_one
targets=(build/asan-ubsan/bin/*_fuzz)
fuzz_count=${#targets[@]}
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'fuzz_one "$1" "$2"' _ {} "$fuzz_seconds"
end_stage

times=$(printf '%s, ' "${stage_times[@]}")
echo "All passed: ${case_count} test cases in ${ctest_count} CTest tests under ASan/UBSan, $(tally runs) program runs (and $(tally setups) set-up steps taken from a copy of the machine they left earlier), $(tally statuses) statuses and $(tally keys) command keys swept; the release build with the benchmarks; ${fuzz_count} fuzz targets for ${fuzz_seconds}s each (${times%, })."
