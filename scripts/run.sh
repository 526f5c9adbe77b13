#!/usr/bin/env bash
# Installs what is missing, builds, and runs the coach's main job.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh build
./build/kestro_coach --help || true
