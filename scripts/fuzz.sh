#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer and the address and undefined-behaviour sanitizers into
# ./build-fuzz and runs each for a bounded number of executions on its seed corpus (fuzz/corpus/<target>).
#   scripts/fuzz.sh [runs]     default 2000 executions per target
# For a long run by hand: build-fuzz/bin/mx_fuzz_sheet -max_total_time=3600 fuzz/corpus/sheet
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-2000}
command -v clang++ >/dev/null || { echo "fuzz: clang++ is missing (scripts/setup.sh installs it)" >&2; exit 1; }
export CCACHE_DIR=${CCACHE_DIR:-${HOME:-/root}/.cache/ccache}
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
SAN="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
if [[ ! -f build-fuzz/CMakeCache.txt ]]; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_C_FLAGS="$SAN" -DCMAKE_CXX_FLAGS="$SAN" \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache \
        -DMX_LIBFUZZER=ON -DMX_BUILD_TESTS=OFF -DMX_BUILD_BENCH=OFF
fi
TARGETS=(stream sheet grf frames numbers)
cmake --build build-fuzz -j"${JOBS:-$(nproc)}" --target "${TARGETS[@]/#/mx_fuzz_}"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
for t in "${TARGETS[@]}"; do
  found=$(mktemp -d) # new inputs stay out of the repository's corpus
  echo "fuzz: $t, $RUNS runs"
  build-fuzz/bin/mx_fuzz_"$t" -runs="$RUNS" -seed=1 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    "$found" fuzz/corpus/"$t"
  rm -rf "$found"
done
