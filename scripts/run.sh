#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUELLAN_BUILD_TESTS=OFF -DQUELLAN_BUILD_BENCH=OFF
cmake --build build/release --target Quellan 2>/dev/null || cmake --build build/release

if [ -x build/release/bin/Quellan ]; then
  exec build/release/bin/Quellan
else
  echo "Built the libraries; the application target does not exist yet."
fi
