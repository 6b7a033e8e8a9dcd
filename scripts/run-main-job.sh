#!/usr/bin/env bash
# Sets up the build, makes a fresh machine root and runs the main job in it:
# the driver package is installed, a printer is added on it with a sample
# installer ini (data/samples/install/TQDX.ini: a user id, an owner and a
# default setting file of two presets, which the driver applies when it
# initialises the printer), the host shows what the driver knows of the
# printer and stored for it and the document properties an application gets
# from it. The administrator's script of the printer properties ticks the
# duplex unit and locks the media type, the user's script of the printing
# preferences saves a duplex preset and renames it, three more scripts add
# a text stamp, pair a TrueType face with a printer font and register a
# colour profile and save a quality set, and the host lists the presets,
# locks, stamps, substitution table, colour profiles and quality sets. It
# then scripts the printer's device and has the driver
# ask it (the device's trays, options and memory), shows what an
# application learns of the printer through DeviceCapabilities (with the
# media ready in the device's trays), opens the printer's printing
# preferences with a script that chooses A5 and 3 copies and presses OK (the
# accepted settings become the printer's) and takes a picture of the Basic
# page with A5 chosen (build/pictures/basic-page.png), then prints the sample document
# (data/samples: a picture, vector drawings and text on two pages) and a
# plain-text sample through the graphics DLL, shows the job checker's
# summary of each job it wrote and the copies, paper, locked media type,
# duplex printing and font substitution the first job's header asks for.
# Two more scripts then register a custom paper size and choose it, and
# add chapters and set job merge; show lists the sizes and chapters, and
# a fourth job shows the custom paper, its tray and the job merge. Before
# them a front cover and a custom input size are chosen and a third job
# shows them with the text stamp. The two
# API clients end it: the settings API's reads and sets the copy count,
# sets a custom paper size given landscape and sweeps every status and
# capability (its summary line), the constraint API's
# negotiates a command text on a printer without a duplex unit.
# Only what the job runs is built (the main_job target). It ends with the two lines that go on
# with its machine root in the caller's shell.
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
# The spooler's part: the installer ini is placed first, then the driver
# initialises the printer and gives its default settings.
"$host" add-printer "TQDX Office 1" --port "IP_10.0.0.20" --install-ini data/samples/install/TQDX.ini
"$host" list
"$host" show "TQDX Office 1"
"$host" document-properties "TQDX Office 1"
# The administrator's set-up in the printer properties: the duplex unit is
# ticked on the Options page and the media type locked through the Advanced
# page's setting limitation. Then the user's own preset in the printing
# preferences: duplex printing saved as preset "Duplex", renamed "Duplex
# both sides" in the preset maintenance.
"$host" sheet "TQDX Office 1" --printer --script data/scripts/lock_sheet.script
"$host" sheet "TQDX Office 1" --document --script data/scripts/preset_sheet.script
# The feature pages' other lists: the text stamp "DRAFT" on the Edit page,
# printed on every page,
# the TrueType substitution table of the printer properties' Advanced page,
# and the print-quality page's user quality sheet, where the model's colour
# profile is registered, and its quality sets, of which set 2 is saved.
# show lists what these scripts stored, from the presets on.
"$host" sheet "TQDX Office 1" --document --script data/scripts/stamp_sheet.script
"$host" sheet "TQDX Office 1" --printer --script data/scripts/font_sheet.script
"$host" sheet "TQDX Office 1" --document --script data/scripts/profile_sheet.script
"$host" show "TQDX Office 1" | sed -n '/^Presets (/,/^Remote configuration/p' | sed '$d'
# The printer's device: what it answers to the driver's bidirectional query,
# then the document settings with the device asked through the DEVMODE's
# common settings area.
"$host" device "TQDX Office 1" --script data/scripts/office_device.script
"$host" document-properties "TQDX Office 1" --ask-device
# Every DeviceCapabilities index of the printer as an application asks it.
"$host" capabilities "TQDX Office 1"
# The printing preferences: A5 and 3 copies on the Basic page, then OK.
"$host" sheet "TQDX Office 1" --document --script data/scripts/a5_sheet.script
# A picture of the Basic page with A5 chosen, into the main job's picture
# folder (build/pictures, made afresh): basic-page.png and final.png.
pictures="$PWD/build/pictures"
rm -rf "$pictures"
"$host" sheet "TQDX Office 1" --document --script data/scripts/basic_page_picture.script --snapshot "$pictures"
# The Utility page: the job-complete notice is ticked and the settings
# summary opened from its "Settings summary..." button shows the settings
# as text; the summary changes nothing.
"$host" sheet "TQDX Office 1" --document --script data/scripts/status_sheet.script
# The sample's picture is made by a script (the same bytes every time).
python3 data/samples/make_sample_image.py
"$host" print "TQDX Office 1" --document data/samples/office_sample.hdoc
"$host" print "TQDX Office 1" --text data/samples/readme_sample.txt
# The fresh root's first job is job 1 in the output library's folder; its
# header asks for the copies and the paper the preferences chose, the
# media type the lock holds, the preset's duplex printing, the printer's
# font substitution table and the text stamp printed on every page.
echo
echo "The first job's header asks for:"
"$PWD/build/release/bin/tqdxjobcheck" --dump "$root/c/TQDXJobs/job1.prn" |
  grep -F -e "SET COPIES =" -e "SET PAPER =" -e "SET MEDIATYPE =" -e "SET DUPLEX =" -e "SET SUBFONTTABLE =" \
    -e "SET WMKTEXT ="
# The inserted sheets and the custom input size: the Finishing page's
# "Covers and Slip Sheets" button opens the overview, whose front-cover box
# opens the cover page (thick paper); the Basic page's
# custom size opens the custom input size dialog (a 5.5 x 8 inch card from
# tray 1), in the user's unit, inches, before the size script makes it
# millimetres. The third job's header asks for the cover, the custom paper and
# the text stamp still printed on every page.
"$host" sheet "TQDX Office 1" --document --script data/scripts/cover_sheet.script
"$host" sheet "TQDX Office 1" --document --script data/scripts/custom_input_sheet.script
"$host" print "TQDX Office 1" --pages 1
echo
echo "The third job's header asks for:"
"$PWD/build/release/bin/tqdxjobcheck" --dump "$root/c/TQDXJobs/job3.prn" |
  grep -F -e "SET COVERTRAY =" -e "SET COVERMEDIA =" -e "SET PAPER =" -e "SET WMKTEXT ="
# A custom paper size and chapters: the user's unit becomes millimetres,
# custom size 3 is registered as a
# 210 x 150 mm card on the bypass tray and chosen as the paper, chapters
# start at pages 1 and 5-7 on tray 2, and the print type becomes job merge.
# show lists the sizes and the chapters, and the fourth job (a blank page)
# asks for the card, its tray and the job merge.
"$host" sheet "TQDX Office 1" --document --script data/scripts/size_sheet.script
# Job merge needs the job-merge plug-in on the machine.
"$host" install-plugin job-merge
"$host" sheet "TQDX Office 1" --document --script data/scripts/chapter_sheet.script
"$host" show "TQDX Office 1" | sed -n '/^Custom paper sizes/,/^Remote configuration/p' | sed '$d'
"$host" print "TQDX Office 1" --pages 1
echo
echo "The fourth job's header asks for:"
"$PWD/build/release/bin/tqdxjobcheck" --dump "$root/c/TQDXJobs/job4.prn" |
  grep -F -e "SET JOBTYPE =" -e "SET PAPER =" -e "SET TRAY ="
# The driver settings API's client: on one handle, the input trays with
# their names, the papers with their names and sizes the rules allow, the
# printer's copy count (the preferences' 3), a set of 2 copies and the
# count read back.
"$PWD/build/release/bin/tqdxapi" "TQDX Office 1" caps CAP_INPUT_TRAY_IDS caps CAP_PAPER_IDS caps CAP_PAPER_SIZES \
  get Copies set Copies value=2 get Copies
# A text status: the extended command 0 reports the driver's version text
# and the core version by field.
"$PWD/build/release/bin/tqdxapi" "TQDX Office 1" get ExtendedCommand
# A refused job type: locked print (job type 1) asks for a job password,
# and the record gives none while the printer holds none either. The run
# goes on past the refusal (tqdxapi exits 1).
"$PWD/build/release/bin/tqdxapi" "TQDX Office 1" set JobType version=3 job_type=1 || true
# A custom paper size given landscape, 210 x 148 mm (the unit is
# millimetres since the size script): the driver checks it against the
# printer's paper extents, takes the shorter side as the width (the record
# comes back with the two swapped) and the read shows the size stored.
"$PWD/build/release/bin/tqdxapi" "TQDX Office 1" set PaperSize paper_size=256 width=2100 length=1480 get PaperSize
# The sweep of every status and capability: each status is read, set to
# what it read, set to each other value the printer lists and read back,
# and left as it was; a status a constant of the model closes names the
# constant. Only its last line, the summary, is shown here.
echo
"$PWD/build/release/bin/tqdxapi" sweep "TQDX Office 1" | tail -n 1
# The constraint API's client on a second printer, which has no duplex
# unit: the sample base (data/pjl/sample_base.txt) is taken as it is, and an
# update that asks for duplex printing answers 1 with the line the rules
# turned back, "@PJL SET DUPLEX = OFF".
echo
"$host" add-printer "TQDX Office 2" --port "IP_10.0.0.21"
"$PWD/build/release/bin/tqdxpjl" "TQDX Office 2" --base data/pjl/sample_base.txt --update "@PJL SET DUPLEX = ON"
# A base that sets every key of the command table
# (data/pjl/all_keys_base.txt): the printer keeps the keys it negotiates and
# lists the others as ignored (the values it only reports, the table's
# upper output tray, whose code is not this model's, a binding edge while
# duplex printing is off, the force-feed key). The second tray, which
# this printer does not have, goes back to automatic selection; a DL
# output paper brings envelope media from the bypass tray; the second
# tray's paper is what the printer reports (nothing yet).
echo
"$PWD/build/release/bin/tqdxpjl" "TQDX Office 2" --base data/pjl/all_keys_base.txt \
  --update "@PJL SET TRAY = TRAY2" --update "@PJL SET PAPER = DL" --value TRAYPAPER2
# The family's colour office printer, a printer of the second model: its
# device reports the duplex unit, the hard disk, the finisher and the
# folding unit and the large-capacity tray (data/scripts/colour_device.script). DeviceCapabilities says it is a
# colour device that staples; the settings API lists its staple types,
# colour modes and rendering intents. The sample document prints in colour
# (RENDERMODE = COLOR), then a script of its preferences chooses the
# finisher's tray, two-sided printing and a top-left staple
# (data/scripts/finisher_job_sheet.script), and the next job's header asks
# for them; both jobs pass the job checker.
# Its sweep's summary line ends it.
echo
"$host" add-printer "TQDX Office 7500C" --driver "TQDX Office 7500C" --port "IP_10.0.0.22"
"$host" device "TQDX Office 7500C" --script data/scripts/colour_device.script
"$host" document-properties "TQDX Office 7500C" --ask-device >/dev/null
"$host" capabilities "TQDX Office 7500C" | grep -E "^ *DC_(COLORDEVICE|STAPLE)\b"
"$PWD/build/release/bin/tqdxapi" "TQDX Office 7500C" caps CAP_STAPLE_TYPE_IDS caps CAP_COLOR_MODE_CODES caps CAP_ICM_INTENT_NAMES
# The job file is the one the print names.
colour_jobs=()
print_colour_job() {
  local output
  output=$("$host" print "TQDX Office 7500C" --document data/samples/office_sample.hdoc)
  printf '%s\n' "$output"
  colour_jobs+=("$(printf '%s\n' "$output" | sed -n 's/^job file: .* (\(.*\))$/\1/p')")
}
print_colour_job
"$host" sheet "TQDX Office 7500C" --document --script data/scripts/finisher_job_sheet.script
print_colour_job
echo
echo "The colour printer's jobs ask for:"
for job in "${colour_jobs[@]}"; do
  "$PWD/build/release/bin/tqdxjobcheck" --dump "$job" |
    grep -F -e "SET RENDERMODE =" -e "SET DUPLEX =" -e "SET OUTBIN =" -e "SET STAPLE ="
done
echo
"$PWD/build/release/bin/tqdxapi" sweep "TQDX Office 7500C" | tail -n 1
echo
echo "The printer is in the machine root $root; to go on with it in this shell:"
printf 'export TQDX_MACHINE_ROOT=%q\n' "$root"
printf '%q list\n' "$host"
