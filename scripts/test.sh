#!/usr/bin/env bash
# Builds the debug and the AddressSanitizer/UndefinedBehaviorSanitizer
# configurations and runs every test in both.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure-packages.sh
for preset in debug asan-ubsan; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
