#!/usr/bin/env bash
# Installs what is missing, builds everything from nothing and runs all tests:
#  1. the normal build and its test suite;
#  2. the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer;
#  3. the picture readers' fuzzers (BMP, PNG, TIFF, PNM, JPEG): the kept crash inputs,
#     then a bounded fuzzing run of each.
# Every build treats compiler warnings as errors, and the sources must be
# formatted as .clang-format says.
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

stage_tests() {
  local build="$build_root/test"
  rm -rf "$build"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUADMESH_WERROR=ON
  cmake --build "$build" -j"$jobs"
  (cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs")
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

# The picture kinds with a fuzzer, fuzz/Fuzz<Kind>Reader.cpp; their seeds and
# kept crash inputs carry the kind as their extension.
fuzzed_kinds=(bmp png tiff pnm jpeg)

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
  quietly "$log" "$fuzzer" "${inputs[@]}"
  echo "fuzz regressions ($kind): ${#inputs[@]} inputs replayed, no crash"
}

# Fuzzes a scratch copy of the seeds (and the kept crash inputs), so the run's
# new inputs never land in the checkout.
run_fuzzer() {
  local kind=$1 fuzzer=$2 scratch=$3 seconds=$4
  mkdir -p "$scratch/corpus"
  python3 "$root/fuzz/make_corpus.py" "$scratch/corpus" "$kind"
  regression_inputs "$kind" | while read -r input; do cp "$input" "$scratch/corpus/"; done
  if ! "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$scratch/" "$scratch/corpus" >"$scratch/fuzz.log" 2>&1; then
    grep -v '^"' "$scratch/fuzz.log" | tail -n 60
    echo "FAILED: the $kind fuzzer found a crash; keep the input from $scratch/ in fuzz/regressions/ as *.$kind"
    exit 1
  fi
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/fuzz.log")
  echo "fuzz ($kind): $runs runs in $seconds s, no crash"
}

stage_fuzz() {
  local build="$build_root/fuzz"
  rm -rf "$build"
  mkdir -p "$build"
  echo "== fuzzer build (clang, libFuzzer + ASan + UBSan) in $build"
  quietly "$build/configure.log" env CXX=clang++ cmake -S "$root" -B "$build" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUADMESH_FUZZ=ON -DQUADMESH_GUI=OFF -DQUADMESH_TESTS=OFF \
    -DQUADMESH_WERROR=ON
  local targets=("${fuzzed_kinds[@]/#/fuzz_}")
  quietly "$build/build.log" cmake --build "$build" -j"$jobs" --target "${targets[@]/%/_reader}"
  local total=${QUADMESH_FUZZ_SECONDS:-60}
  local seconds=$(((total + ${#fuzzed_kinds[@]} - 1) / ${#fuzzed_kinds[@]}))
  for kind in "${fuzzed_kinds[@]}"; do
    local fuzzer="$build/fuzz/fuzz_${kind}_reader"
    replay_regressions "$kind" "$fuzzer" "$build/regressions-$kind.log"
    run_fuzzer "$kind" "$fuzzer" "$build/run-$kind" "$seconds"
  done
}

stage_format
stage_tests
stage_sanitized_tests
stage_fuzz
