#!/usr/bin/env bash
# The test command. Installs what is missing, then:
#
#   bash tools/test.sh            the full gate, as CI runs it: every stage below,
#                                 each build from nothing
#   bash tools/test.sh --quick    the edit-test loop: builds the unit tests
#                                 incrementally into build/quick (kept between
#                                 runs, through ccache) and runs them, each
#                                 program once (the cases of ctest -L unit:
#                                 the core's, pictures', writers' and form
#                                 layer's own tests; no window, Qt, program
#                                 or reader)
#   bash tools/test.sh STAGE...   only the stages named, in the order given
#
# The stages:
#   format    the sources are formatted as .clang-format says
#   tests     the normal build (warnings as errors) and its test suite, which
#             includes the window's end-to-end test through tools/run.sh
#   readme    the build installed into a scratch prefix, the installed files
#             checked and every example of README.md run with them
#             (tests/readme/check_readme.sh); on the tests stage's build when it
#             ran before, otherwise on build/quick
#   sanitize  the test suite built with AddressSanitizer and UndefinedBehaviorSanitizer
#   fuzz      the picture readers' and the volume readers' fuzzers, once for
#             each format they list, and the material table's: the kept crash
#             inputs, then a bounded fuzzing run
#
# Builds go under $QUADMESH_BUILD_ROOT (default: build/ in the checkout), so a
# second run can use its own folders while another one is busy.
# QUADMESH_FUZZ_SECONDS sets the whole fuzzing time (default 60), shared by the
# fuzzers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/packages.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
ensure_current_expat
build_root=${QUADMESH_BUILD_ROOT:-$root/build}
jobs=$(nproc)

# Runs a command with its output in a log; shows the log's end only if it fails.
quietly() {
  local log=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "FAILED: $* (whole log: $log)"
    exit 1
  fi
}

# Every C++ file of the project, formatted as .clang-format says.
stage_format() {
  local files=()
  mapfile -t files < <(cd "$root" && git ls-files '*.cpp' '*.h' 2>/dev/null ||
    find . -name '*.cpp' -o -name '*.h' | grep -v '^./build')
  (cd "$root" && clang-format --dry-run --Werror "${files[@]}")
  echo "format: ${#files[@]} files as .clang-format says"
}

# The normal build from nothing, and its test suite.
stage_tests() {
  local build="$build_root/test"
  rm -rf "$build"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUADMESH_WERROR=ON
  cmake --build "$build" -j"$jobs"
  run_test_suite "$build"
}

run_test_suite() {
  (cd "$1" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs")
  tested_build=$1
}

# The same build as the tests stage, kept in build/quick and built incrementally
# (through ccache when it is installed): all of it, or the targets given.
build_quick() {
  local build="$build_root/quick"
  if [ ! -f "$build/CMakeCache.txt" ]; then
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUADMESH_WERROR=ON "${launcher[@]}"
  fi
  local targets=()
  [ $# -gt 0 ] && targets=(--target "$@")
  cmake --build "$build" -j"$jobs" "${targets[@]}"
  quick_build=$build
}

# Each unit test program runs once, all its cases in one process, in its own
# folder as ctest runs it (ctest -L unit runs the same cases, a process each).
stage_quick() {
  build_quick unit_tests
  local logs
  logs=$(mktemp -d)
  local failed=0 program
  while read -r program; do
    [ -n "$program" ] || continue
    echo "$program"
  done <"$quick_build/unit_programs.txt" |
    QT_QPA_PLATFORM=offscreen xargs -P "$jobs" -I{} sh -c \
      'cd "$(dirname "$1")" && "$1" --gtest_brief=1 >"$2/$(basename "$1").log" 2>&1 ||
         echo "$1" >>"$2/failed"' sh {} "$logs"
  if [ -f "$logs/failed" ]; then
    while read -r program; do
      tail -n 40 "$logs/$(basename "$program").log"
      echo "FAILED: $program"
    done <"$logs/failed"
    failed=1
  fi
  echo "unit: $(wc -l <"$quick_build/unit_programs.txt") programs," \
    "$(cat "$logs"/*.log | awk '/^\[  PASSED  \]/ { n += $4 } END { print n + 0 }') cases passed"
  rm -rf "$logs"
  return "$failed"
}

# The README's examples with the installed programs, on the build the tests ran.
stage_readme() {
  local build=${tested_build:-}
  if [ -z "$build" ]; then
    build_quick quadmesh quadmesh-export man_pages  # what is installed
    build=$quick_build
  fi
  echo "== README.md's commands with $build installed in a scratch prefix"
  bash "$root/tests/readme/check_readme.sh" "$build"
}

# Leak checking stays on: the window tests on Qt's offscreen platform report no
# leaks. A sanitizer report ends the test with an error, so ctest counts it.
stage_sanitized_tests() {
  local build="$build_root/sanitize"
  rm -rf "$build"
  mkdir -p "$build"
  echo "== sanitizer build (ASan + UBSan) in $build"
  quietly "$build/configure.log" cmake -S "$root" -B "$build" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUADMESH_SANITIZE=ON -DQUADMESH_WERROR=ON
  quietly "$build/build.log" cmake --build "$build" -j"$jobs"
  export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1
  export UBSAN_OPTIONS=print_stacktrace=1
  if ! (cd "$build" && QT_QPA_PLATFORM=offscreen ctest -j"$jobs" >ctest.log 2>&1); then
    (cd "$build" && QT_QPA_PLATFORM=offscreen ctest --rerun-failed --output-on-failure) || true
    tail -n 15 "$build/ctest.log"
    echo "FAILED: sanitizer test suite (whole log: $build/ctest.log)"
    exit 1
  fi
  echo "sanitizers: $(grep 'tests passed' "$build/ctest.log")"
}

# The inputs that once crashed a reader (fuzz/regressions/*.<kind>).
regression_inputs() {
  local kind=$1
  [ -d "$root/fuzz/regressions" ] || return 0
  find "$root/fuzz/regressions" -type f -name "*.$kind" | sort
}

# Each kept input is decoded once more; none may crash.
replay_regressions() {
  local kind=$1 fuzzer=$2 log=$3
  local inputs=()
  mapfile -t inputs < <(regression_inputs "$kind")
  [ ${#inputs[@]} -eq 0 ] && return 0
  quietly "$log" env QUADMESH_FUZZ_KIND="$kind" "$fuzzer" "${inputs[@]}"
  echo "fuzz regressions ($kind): ${#inputs[@]} inputs replayed, no crash"
}

# Fuzzes a scratch copy of the seeds (and the kept crash inputs), so the run's
# new inputs never land in the checkout.
run_fuzzer() {
  local kind=$1 fuzzer=$2 scratch=$3 seconds=$4
  mkdir -p "$scratch/corpus"
  python3 "$root/fuzz/make_corpus.py" "$scratch/corpus" "$kind"
  regression_inputs "$kind" | while read -r input; do cp "$input" "$scratch/corpus/"; done
  if ! QUADMESH_FUZZ_KIND="$kind" "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 \
    -timeout=10 -print_final_stats=1 -artifact_prefix="$scratch/" "$scratch/corpus" \
    >"$scratch/fuzz.log" 2>&1; then
    grep -v '^"' "$scratch/fuzz.log" | tail -n 60
    echo "FAILED: the $kind fuzzer found a crash; keep the input from $scratch/ in fuzz/regressions/ as *.$kind"
    exit 1
  fi
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/fuzz.log")
  echo "fuzz ($kind): $runs runs in $seconds s, no crash"
}

# One fuzzer serves every picture reader; the kinds are the rows of the
# format table, as the fuzzer lists them. Their seeds and kept crash inputs
# carry the kind as their extension.
stage_fuzz() {
  local build="$build_root/fuzz"
  rm -rf "$build"
  mkdir -p "$build"
  echo "== fuzzer build (clang, libFuzzer + ASan + UBSan) in $build"
  quietly "$build/configure.log" env CXX=clang++ cmake -S "$root" -B "$build" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUADMESH_FUZZ=ON -DQUADMESH_GUI=OFF -DQUADMESH_TESTS=OFF \
    -DQUADMESH_WERROR=ON
  quietly "$build/build.log" cmake --build "$build" -j"$jobs" \
    --target fuzz_picture_reader fuzz_material_table fuzz_volume_reader
  local fuzzer="$build/fuzz/fuzz_picture_reader" kinds=()
  local volume_fuzzer="$build/fuzz/fuzz_volume_reader" volume_kinds=()
  mapfile -t kinds < <(QUADMESH_FUZZ_KIND=list "$fuzzer")
  mapfile -t volume_kinds < <(QUADMESH_FUZZ_KIND=list "$volume_fuzzer")
  local total=${QUADMESH_FUZZ_SECONDS:-60}
  # The picture readers, the volume readers and the material table share the time.
  local runs=$((${#kinds[@]} + ${#volume_kinds[@]} + 1))
  local seconds=$(((total + runs - 1) / runs))
  for kind in "${kinds[@]}"; do
    replay_regressions "$kind" "$fuzzer" "$build/regressions-$kind.log"
    run_fuzzer "$kind" "$fuzzer" "$build/run-$kind" "$seconds"
  done
  for kind in "${volume_kinds[@]}"; do
    replay_regressions "$kind" "$volume_fuzzer" "$build/regressions-$kind.log"
    run_fuzzer "$kind" "$volume_fuzzer" "$build/run-$kind" "$seconds"
  done
  replay_regressions table "$build/fuzz/fuzz_material_table" "$build/regressions-table.log"
  run_fuzzer table "$build/fuzz/fuzz_material_table" "$build/run-table" "$seconds"
}

usage() {
  echo "usage: bash tools/test.sh [--quick | STAGE...]   (stages: format tests readme sanitize fuzz)"
}

stages=("$@")
[ ${#stages[@]} -eq 0 ] && stages=(format tests readme sanitize fuzz)
for stage in "${stages[@]}"; do
  case $stage in
    --quick) stage_quick ;;
    format) stage_format ;;
    tests) stage_tests ;;
    readme) stage_readme ;;
    sanitize) stage_sanitized_tests ;;
    fuzz) stage_fuzz ;;
    -h | --help) usage ;;
    *)
      usage >&2
      exit 2
      ;;
  esac
done
