#!/usr/bin/env bash
# Sets up the build, makes a fresh machine root and runs the main job in it:
# the driver package is installed, a printer is added on it, the host shows
# what the driver knows of the printer and the document properties an
# application gets from it, opens the printer's printing preferences with a
# script that chooses A5 and 3 copies and presses OK (the accepted settings
# become the printer's), then prints the sample document (data/samples: a
# picture, vector drawings and text on two pages) and a plain-text sample
# through the graphics DLL, shows the job checker's summary of each job it
# wrote and the copies and paper the first job's header asks for. Only what
# the job runs is built (the main_job target). It ends with the two lines
# that go on with its machine root in the caller's shell.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure-packages.sh
cmake --preset release >/dev/null
cmake --build --preset release --target main_job
root="$(realpath -m "${TQDX_MACHINE_ROOT:-$PWD/build/machine}")"
# A fresh root: an earlier one is removed, but never a folder that holds
# anything a machine root does not.
if [ -d "$root" ]; then
  for entry in "$root"/* "$root"/.[!.]*; do
    [ -e "$entry" ] || continue
    case "$(basename "$entry")" in
      [a-z] | unc | registry | spool | objects) ;;
      *)
        echo "run-main-job: $root is not a machine root (it holds $(basename "$entry")); not removed" >&2
        exit 1
        ;;
    esac
  done
fi
rm -rf "$root"
export TQDX_MACHINE_ROOT="$root"
host="$PWD/build/release/bin/tqdxhost"
"$host" init
"$host" install-driver
"$host" add-printer "TQDX Office 1" --port "IP_10.0.0.20"
"$host" list
"$host" show "TQDX Office 1"
"$host" document-properties "TQDX Office 1"
# The printing preferences: A5 and 3 copies on the Basic page, then OK.
"$host" sheet "TQDX Office 1" --document --script data/scripts/a5_sheet.script
# The sample's picture is made by a script (the same bytes every time).
python3 data/samples/make_sample_image.py
"$host" print "TQDX Office 1" --document data/samples/office_sample.hdoc
"$host" print "TQDX Office 1" --text data/samples/readme_sample.txt
# The fresh root's first job is job 1 in the output library's folder; its
# header asks for the copies and the paper the preferences chose.
echo
echo "The first job's header asks for:"
"$PWD/build/release/bin/tqdxjobcheck" --dump "$root/c/TQDXJobs/job1.prn" | grep -F -e "SET QTY =" -e "SET PAPER ="
echo
echo "The printer is in the machine root $root; to go on with it in this shell:"
printf 'export TQDX_MACHINE_ROOT=%q\n' "$root"
printf '%q list\n' "$host"
