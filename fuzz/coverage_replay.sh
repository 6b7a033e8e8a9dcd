#!/usr/bin/env bash
# Shows which doors for outside input the fuzz corpora reach: fuzzes every
# target for a while from a copy of its seeds, replays each resulting
# corpus with the coverage build, merges the profiles and prints, for every
# door of fuzz/doors.txt, whether its functions ran and under which targets.
#
#   fuzz/coverage_replay.sh [SECONDS [JOBS [TARGET...]]]
#
# SECONDS per target (600 by default; 0 replays the seeds alone), JOBS
# targets at a time (2 by default), TARGETs by corpus name (all by
# default). Needs the coverage variant of the fuzz build:
#   cmake --preset fuzz-coverage && cmake --build --preset fuzz-coverage
# The fuzzing runs on the plain fuzz build when build/fuzz has the target,
# else on the coverage build itself. Everything goes to
# build/fuzz-coverage/replay (TQDX_COVERAGE_WORK): corpora/<name> (the
# grown corpora, to copy seeds from), logs/, profiles/ and doors.txt (the
# table printed at the end). This is a tool to run by hand, not a stage of
# the test script.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-600}"
jobs="${2:-2}"
shift $(( $# < 2 ? $# : 2 ))
coverage_build="build/fuzz-coverage"
fuzz_build="build/fuzz"
work="${TQDX_COVERAGE_WORK:-$coverage_build/replay}"
doors="fuzz/doors.txt"

# The profile tools must be those of the clang that built the targets.
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$coverage_build/CMakeCache.txt" 2>/dev/null || true)
if [ -z "$compiler" ] || [ ! -x "$coverage_build/bin/status_record_fuzz" ]; then
  echo "no coverage build: run cmake --preset fuzz-coverage && cmake --build --preset fuzz-coverage" >&2
  exit 2
fi
major=$("$compiler" -dumpversion | cut -d. -f1)
profdata=$(command -v "llvm-profdata-$major" || command -v llvm-profdata || true)
llvm_cov=$(command -v "llvm-cov-$major" || command -v llvm-cov || true)
if [ -z "$profdata" ] || [ -z "$llvm_cov" ]; then
  echo "llvm-profdata-$major and llvm-cov-$major are missing (Debian package llvm-$major)" >&2
  exit 2
fi

if [ $# -gt 0 ]; then
  names=("$@")
else
  names=()
  for target in "$coverage_build"/bin/*_fuzz; do names+=("$(basename "$target" _fuzz)"); done
fi

rm -rf "$work"
mkdir -p "$work/corpora" "$work/logs" "$work/profiles" "$work/discard" "$work/artifacts"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_sigill=1:intercept_tls_get_addr=0"

# One target: fuzz a copy of its seeds, then replay the corpus under the
# coverage build with one profile file per process and module. A target
# that stops on a finding keeps its log and artifact, and its corpus is
# still replayed.
fuzz_and_replay() {
  local name="$1" seconds="$2" work="$3" coverage_build="$4" fuzz_build="$5" profdata="$6"
  local corpus="$work/corpora/$name" fuzzer="$fuzz_build/bin/${name}_fuzz" status="ok" seeds
  mkdir -p "$corpus" "$work/artifacts/$name/"
  cp -r "fuzz/corpus/$name/." "$corpus/" 2>/dev/null || true
  seeds=$(find "$corpus" -type f | wc -l)
  [ -x "$fuzzer" ] || fuzzer="$coverage_build/bin/${name}_fuzz"
  if [ "$seconds" -gt 0 ]; then
    if ! LLVM_PROFILE_FILE="$work/discard/$name-%p.profraw" "$fuzzer" -max_total_time="$seconds" \
        -print_final_stats=1 -artifact_prefix="$work/artifacts/$name/" "$corpus" >"$work/logs/$name.fuzz.log" 2>&1; then
      status="finding"
    fi
    rm -f "$work/discard/$name-"*.profraw
  fi
  mkdir -p "$work/profiles/$name"
  if ! LLVM_PROFILE_FILE="$work/profiles/$name/%p-%m.profraw" "$coverage_build/bin/${name}_fuzz" -runs=0 \
      "$corpus" >"$work/logs/$name.replay.log" 2>&1; then
    status="$status, replay failed"
  fi
  "$profdata" merge "$work/profiles/$name"/*.profraw -o "$work/profiles/$name.profdata"
  printf '%s\t%s\t%s\t%s\t%s\n' "$name" "$seconds" "$seeds" "$(find "$corpus" -type f | wc -l)" "$status" \
    >"$work/logs/$name.summary"
  echo "$name: $seeds seeds, $(find "$corpus" -type f | wc -l) after ${seconds}s ($status)"
}
export -f fuzz_and_replay
printf '%s\n' "${names[@]}" | xargs -P "$jobs" -I{} bash -c 'fuzz_and_replay "$@"' _ {} "$seconds" "$work" \
  "$coverage_build" "$fuzz_build" "$profdata"

# The merged profile, and the totals of every instrumented binary over it.
"$profdata" merge "$work/profiles/"*.profdata -o "$work/all.profdata"
objects=()
for binary in "$coverage_build"/bin/*_fuzz "$coverage_build"/lib/*; do
  # The resource modules beside the shared objects are not ELF files.
  [ -f "$binary" ] && head -c 4 "$binary" | grep -q ELF && objects+=(-object "$binary")
done
"$llvm_cov" report -instr-profile "$work/all.profdata" "${objects[@]:1}" 2>/dev/null | tail -1 \
  >"$work/totals.txt" || true

# Every target's executed functions (entry counts above zero) as
# "target<TAB>function name", demangled to the unqualified name.
for name in "${names[@]}"; do
  "$profdata" show --all-functions "$work/profiles/$name.profdata" |
    awk -v target="$name" '/^  [^ ].*:$/ { fn = substr($0, 3, length($0) - 3) }
                           /^    Function count: / { print target "\t" fn "\t" $3 }'
done >"$work/functions.tsv"

python3 - "$doors" "$work" <<'EOF'
import subprocess, sys, collections, os, re
doors_path, work = sys.argv[1], sys.argv[2]
rows = [line.rstrip("\n").split("\t") for line in open(os.path.join(work, "functions.tsv"))]
# Local functions carry their source file before the mangled name.
mangled = sorted({r[1].rsplit(":", 1)[-1].rsplit(";", 1)[-1] for r in rows})
demangled = subprocess.run(["c++filt"], input="\n".join(mangled), capture_output=True, text=True).stdout.split("\n")
plain = {}
for m, d in zip(mangled, demangled):
    base = re.sub(r"\[abi:[^]]*\]", "", d.replace("(anonymous namespace)::", "")).split("(", 1)[0].split("<", 1)[0]
    plain[m] = base.rsplit("::", 1)[-1] if "::" in base else base
ran = collections.defaultdict(set)     # function -> targets that executed it
known = set()                          # functions some binary holds
for target, fn, count in rows:
    name = plain[fn.rsplit(":", 1)[-1].rsplit(";", 1)[-1]]
    known.add(name)
    if int(count) > 0:
        ran[name].add(target)
summaries = {}
for f in os.listdir(os.path.join(work, "logs")):
    if f.endswith(".summary"):
        t, s, seeds, after, status = open(os.path.join(work, "logs", f)).read().rstrip("\n").split("\t")
        summaries[t] = (s, seeds, after, status)
out = []
out.append("target\tseconds\tseeds\tcorpus\tstatus")
for t in sorted(summaries):
    out.append("%s\t%s\t%s\t%s\t%s" % ((t,) + summaries[t]))
out.append("")
reached_doors = 0
doors = []
for line in open(doors_path):
    line = line.strip()
    if not line or line.startswith("#"):
        continue
    description, functions = line.split("|", 1)
    doors.append((description.strip(), functions.split()))
for description, functions in doors:
    hit = [f for f in functions if ran.get(f)]
    state = "reached" if len(hit) == len(functions) else ("partly" if hit else "NOT reached")
    reached_doors += len(hit) == len(functions)
    out.append("%-11s %d/%d  %s" % (state, len(hit), len(functions), description))
    for f in functions:
        if ran.get(f):
            by = ", ".join(sorted(ran[f]))
        else:
            by = "not executed" if f in known else "no such function in the build"
        out.append("              %s: %s" % (f, by))
out.append("")
out.append("%d of %d doors reached" % (reached_doors, len(doors)))
# llvm-cov's TOTAL row: regions, functions, lines and branches, each as
# count, missed and percentage covered.
totals = open(os.path.join(work, "totals.txt")).read().split()
if len(totals) >= 10:
    out.append("all instrumented code: functions %s of %s executed (%s), lines %s of %s (%s)" %
               (int(totals[4]) - int(totals[5]), totals[4], totals[6],
                int(totals[7]) - int(totals[8]), totals[7], totals[9]))
text = "\n".join(out) + "\n"
open(os.path.join(work, "doors.txt"), "w").write(text)
sys.stdout.write(text)
EOF
