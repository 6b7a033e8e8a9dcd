#!/usr/bin/env bash
# Sets up the build, makes a fresh machine root and runs the main job in it:
# the driver package is installed, a printer is added on it, the host shows
# what the driver knows of the printer, then prints the sample document
# (data/samples: a picture, vector drawings and text on two pages) and a
# plain-text sample through the graphics DLL and shows the job checker's
# summary of each job it wrote.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure-packages.sh
cmake --preset release >/dev/null
cmake --build --preset release
root="${TQDX_MACHINE_ROOT:-$PWD/build/machine}"
rm -rf "$root"
export TQDX_MACHINE_ROOT="$root"
host=build/release/bin/tqdxhost
"$host" init
"$host" install-driver
"$host" add-printer "TQDX Office 1" --port "IP_10.0.0.20"
"$host" list
"$host" show "TQDX Office 1"
# The sample's picture is made by a script (the same bytes every time).
python3 data/samples/make_sample_image.py
"$host" print "TQDX Office 1" --document data/samples/office_sample.hdoc
"$host" print "TQDX Office 1" --text data/samples/readme_sample.txt
