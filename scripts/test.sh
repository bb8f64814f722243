#!/usr/bin/env bash
# Installs what is missing, builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs them all.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Line tables are all the sanitizers' reports need (file and line in every frame); full debug
# information would only slow the build and the links. The libraries and programs are optimised
# a little (-O1), as the sanitizers advise: every test runs through them, and the run took a
# fifth less time so when GCC built this tree. The test files themselves, some two fifths of what is compiled, stay at -O0,
# which compiles in little more than half the time.
# The folder libraries are shared here: every test program links the same instrumented copy
# instead of carrying its own, which keeps the build under two gigabytes of disk, not fourteen.
# This build is clang's: with the sanitizers it compiles the tree in under half of GCC's time (its
# precompiled header also keeps the test framework's templates instantiated once), and the
# instrumented programs run the suite in less time too. The program's own build keeps the
# system's compiler, so both compilers see the code.
cmake -S . -B build-test -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=Debug -DKORVANE_BUILD_TESTS=ON -DKORVANE_BUILD_BENCH=ON \
      -DKORVANE_SANITIZE=ON -DKORVANE_SHARED_LIBS=ON \
      "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O1" "-DCMAKE_C_FLAGS_DEBUG=-g1 -O1" \
      -DKORVANE_TEST_CODE_FLAGS=-O0 >/dev/null
cmake --build build-test -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
cd build-test
# Every window test gets an X server of its own from ctest (tests/support/with_xvfb.sh), so none
# needs the desktop's display.
# Twice as many tests as cores run at once: a fifth of the suite's time is spent waiting (for a
# reply's time-out, a slow receiver, an X server starting), not computing, and with one test a core
# those waits left the cores idle; on two cores the tests took a third less time so. Every test
# waits for the state it needs, not for a time, so the extra load changes when, not what.
status=0
ctest --output-on-failure -j"$(( $(nproc) * 2 ))" --timeout 300 || status=$?
# ctest only names the tests that skipped; their own output says why.
awk '/: Skipped$/ { why = ""; grab = 1; next }
     grab && /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ {
         sub(/^\[  SKIPPED \] /, ""); sub(/ \([0-9]+ ms\)$/, "")
         print "skipped " $0 ": " why; grab = 0; next }
     grab { why = why (why == "" ? "" : " ") $0 }' Testing/Temporary/LastTest.log || true
exit $status
