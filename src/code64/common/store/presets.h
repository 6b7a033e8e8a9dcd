// Presets: named sets of settings that the user picks on the preset page.
// Each preset is a setting file listed in the printer's section of the
// per-printer settings ini with a name and a comment:
//
//   "Count"                  number of presets (at most 16)
//   "PresetList" n           full path of preset n's setting file
//   "PresetList" n "Name"    its name
//   "PresetList" n "Comment" its comment
//
// Preset 0 is the fallback when a preset's file cannot be used. A context
// keeps a snapshot of each applied preset's member items, so that applying
// the same preset again does not read its file; every save of a preset,
// stamp or quality set drops the snapshots.
//
// Every read-modify-write of the list holds DriverMutex, and every path
// read from the list passes IsConfinedSettingPath before it is opened or
// written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "code64/common/core/driver_context.h"

inline constexpr int32_t kPresetMaxCount = 16;
inline constexpr int32_t kPresetNumberBase = 119;  // tdmPresetNo of preset n is 119 + n
inline constexpr int32_t kPresetKeyChars = 32;
inline constexpr int32_t kPresetKindPath = 0;
inline constexpr int32_t kPresetKindName = 1;
inline constexpr int32_t kPresetKindComment = 2;

// A list kept in one section of the settings ini as a count key and
// indexed keys: "<prefix>" n for the entry's path, "<prefix>" n "<suffix>"
// for its other fields. The presets are one; the quality sets of the
// quality-set store have the same shape ("QualityCount", "QualityList").
struct StoredList {
  const char16_t* count_key;
  const char16_t* key_prefix;
  int32_t max_count;  // 0 = unbounded
};
inline constexpr StoredList kPresetList{u"Count", u"PresetList", kPresetMaxCount};

// The count key of the printer section, read as a decimal integer: 0 when
// absent or negative, cut to the list's bound.
int32_t ReadStoredListCount(DriverContext* context, const StoredList& list);
// "<prefix>" index followed by the suffix (none for the path key).
std::u16string FormatStoredListKey(const StoredList& list, int32_t index, const char16_t* suffix);

// ---------------------------------------------------------------- list

struct PresetEntry {
  std::u16string path;
  std::u16string name;
  std::u16string comment;
};

// "Count" of the printer section (0 to 16).
int32_t GetPresetCount(DriverContext* context);
// "PresetList" index, then "Name" for kind 1 or "Comment" for kind 2; the
// buffer holds kPresetKeyChars characters.
void FormatPresetKey(WCHAR* buffer, int32_t index, int32_t kind);
// The entries 0 .. count-1 as stored (read under DriverMutex).
std::vector<PresetEntry> ListPresets(DriverContext* context);

// The index of the preset whose stored name equals `name` exactly; when
// several do, `preferred` wins if it is one of them, else the first. -1
// when none does (or the name is null).
int32_t FindPresetByName(DriverContext* context, const WCHAR* name, int32_t preferred);

// Appends an entry (path, name, comment; null texts count as empty) and
// drops the snapshots; its index, or -1 when the list holds 16 presets, the
// path is refused or a write fails.
int32_t AppendPreset(DriverContext* context, const WCHAR* path, const WCHAR* name, const WCHAR* comment);
// Saves the working DEVMODE into a new user setting file and appends it as
// a preset named by wdmPresetName and wdmPresetComment; its index, or -1
// (the list is full, no free file name, or the save failed: then neither
// the file nor an entry is left behind).
int32_t AddPreset(DriverContext* context);
// Empties the list: "Count" := 0 in the printer's section (the entries'
// keys stay until they are overwritten) and the snapshots are dropped, so
// the next reads see the empty list. 1, or 0 when the write fails.
int32_t ClearPresetList(DriverContext* context);
// Removes entry index (0 <= index < count), moving the later entries down,
// and drops the snapshots. The entry's file is deleted when it is a user
// setting file ("user" + four digits + ".qst") in a confined folder that no
// remaining entry names. 1, or 0 for an index outside the list.
int32_t DeletePreset(DriverContext* context, int32_t index);

// ---------------------------------------------------------------- list edits
// The preset pages reorder, remove and import entries. Each edit holds
// DriverMutex from its first read to its last write, so that a save of
// another process between them cannot lose an entry.

// The index 0 to 15 whose path key ("PresetList" n) the text is, else -1.
int32_t FindPresetKeyIndex(const WCHAR* key);
// One part of the entry whose path key is `key` (kind 0 path, 1 name, 2
// comment) into out, cut to `capacity` characters with the terminator;
// empty when the key is no preset key or the value is missing, but a
// missing name reads as the name the preset's file gives, else "Preset"
// and the preset's number. 1 when the
// key is a preset key, else 0.
int32_t ReadPresetKeyText(DriverContext* context, const WCHAR* key, int32_t kind, WCHAR* out, size_t capacity);

// Exchanges the path, name and comment of entries a and b (both 1 to
// Count - 1: preset 0 stays first) and drops the snapshots. 1, or 0 when an
// index is outside that range or a write fails.
int32_t SwapPresetEntries(DriverContext* context, int32_t a, int32_t b);
// Removes entry index (1 to Count - 1): the later entries move up by one,
// the last entry's keys are written empty, "Count" goes down by one and the
// snapshots are dropped. The entry's setting file stays on disk. 1, or 0
// for an index outside that range.
int32_t RemovePresetEntry(DriverContext* context, int32_t index);

// The repeated name among the presets' names (in index order): with index
// -1 the later preset of the first equal pair (lowest i, then lowest j);
// with an index of 0 or more the typed name is compared with every other
// preset's name and the first equal one answers index when index > 0, the
// other preset when index is 0. -1 when no name repeats.
int32_t FindRepeatedPresetName(const std::vector<std::u16string>& names, int32_t index, const std::u16string& typed);

// Messages of the save dialog's check.
inline constexpr int32_t kPresetSaveAccepted = 0;
inline constexpr int32_t kPresetSaveOtherPreset = 10052;  // the name belongs to another preset
inline constexpr int32_t kPresetSaveListFull = 10049;     // 16 presets and a new name
inline constexpr int32_t kPresetSaveProtected = 10024;    // a read-only preset
inline constexpr int32_t kPresetSaveAskOverwrite = 10032; // Yes/No: overwrite preset `preset`?

// The save dialog's decision on its OK. `current` is tdmPresetNo (118 no
// preset, 119 + n preset n), `found` what FindPresetByName answered for the
// typed name, `count` the stored presets and bit n of `writable_mask`
// whether preset n's file may be written. Answers one of the messages
// above and, in *preset, the preset the save goes to (-1 a new one). A save
// that lands on preset 0 selects it without a question when its file is
// writable; the sheet's save never writes preset 0's file, which is the
// fallback of every other.
int32_t DecidePresetSave(int32_t current, int32_t found, int32_t count, uint32_t writable_mask, int32_t* preset);

// ---------------------------------------------------------------- imports

// Longest import path, with its terminator.
inline constexpr size_t kImportPathChars = MAX_PATH;

// The preset name an imported file without one gets: the file's name
// without its folder and without the part from its last "." ("My.Paper.qst"
// becomes "My.Paper"; a name that is all extension stays whole).
std::u16string PresetNameFromFileName(std::u16string_view path);
// The folder and a file name joined with one "\" (none added when the
// folder ends in one); empty when either is empty or the result does not
// fit kImportPathChars.
std::u16string JoinImportPath(std::u16string_view folder, std::u16string_view name);
// The files of an open-file dialog's result buffer (`size` characters,
// which need not hold a terminator). The terminator-separated form holds
// one full path, or for `selected` >= 2 the folder and then the names; the
// older form holds the folder and, from `name_offset` on, the names
// separated by blanks (or one full path when no blank follows the offset).
// Paths that do not fit kImportPathChars are left out.
std::vector<std::u16string> SplitImportSelection(const WCHAR* buffer, size_t size, bool terminator_form,
                                                 int32_t selected, uint32_t name_offset);
// Imports one setting file as a new preset: its name and comment come from
// the file's section of the printer ("wdmPresetName", "wdmPresetComment";
// an empty name is derived from the file name), the file is copied into a
// new user setting file and that copy is appended. The new index, or -1
// when the list holds 16 presets, the file cannot be read or copied, or the
// entry cannot be written (then no copy is left behind).
int32_t ImportPresetFile(DriverContext* context, const WCHAR* path);

// The stamp the settings select after a preset or a cancelled change: it
// is applied again when the watermark is on, names a stored stamp and is of
// kind 1 to 3; a watermark that names no stored stamp is switched off.
void RecheckSelectedStamp(DriverContext* context);

// ---------------------------------------------------------------- device values

// The maintenance page's refresh keeps the values of the extended items
// that no setting file carries and of the custom-media items: it sets
// them aside in the state block (any earlier set freed first) and puts
// them back when its dialog has closed.
void CaptureSavedDeviceValues(DriverContext* context);
// Writes the kept values back; 1 when there were any. The set is freed.
int32_t RestoreSavedDeviceValues(DriverContext* context);
// Frees the kept values (none kept is fine).
void FreeSavedDeviceValues(DriverContext* context);

// ---------------------------------------------------------------- fields

// The 8-bit fields of wdmPresetName (37 bytes) and wdmPresetComment (513
// bytes) in the working DEVMODE; null without a DEVMODE.
char* GetPresetNameField(DriverContext* context);
char* GetPresetCommentField(DriverContext* context);

// The stored name and comment of preset index (0 to 15) into those two
// fields, converted to 8-bit text and cut to each field; another index
// changes nothing.
void LoadPresetNameAndComment(DriverContext* context, int32_t index);

// ---------------------------------------------------------------- snapshots

inline constexpr int32_t kSnapshotForget = 0;   // context creation: start with none
inline constexpr int32_t kSnapshotApply = 1;    // 1 when the preset's snapshot was applied
inline constexpr int32_t kSnapshotCapture = 2;  // the DEVMODE's member items into the snapshot
inline constexpr int32_t kSnapshotFreeAll = 3;  // drop every snapshot of the context

// The snapshot operations. Apply and capture find the preset by its key
// ("PresetList" 0 to 15) and do nothing (0) for another key; forget and
// free ignore the key.
int32_t UpdatePresetSnapshot(DriverContext* context, const WCHAR* key, int32_t mode);

// ---------------------------------------------------------------- apply and save

// Results of ApplyPreset.
inline constexpr int32_t kPresetNotApplied = 0;
inline constexpr int32_t kPresetApplied = 1;
inline constexpr int32_t kPresetFellBack = 2;  // preset 0's file was loaded instead

// Loads a preset into the DEVMODE: its snapshot when it has one, else its
// file (preset members only); a file that cannot be used (refused path,
// unreadable, another model, language or version, lock refused) gives
// preset 0's file instead, and the entry is kept. Then the name, comment
// and stamp. 0 for a key that is not one of the sixteen.
// The constraint DLL loads the preset's file only (preset 0's when the
// entry is empty) and rechecks the stamp: no snapshot is applied, a refused
// load is reported by the load status alone (1 when loaded, else 0) and
// the name and comment fields are left alone.
int32_t ApplyPreset(DriverContext* context, const WCHAR* key);
// An index outside 0 to 15 empties the name and comment fields (not in the
// constraint DLL, where it changes nothing) and answers 0.
int32_t ApplyPresetByIndex(DriverContext* context, int32_t index);
// Loads a preset from its data copy ("qsd" of the file's name in the data
// root, language section); the load result, 0 when there is none or the
// snapshot applied. The setting-file load status is then that of the data
// copy's load (0 when none was made); a refused copy (IsSettingFileRefused)
// changes nothing else: no name, comment, stamp or snapshot is taken.
int32_t ApplyPresetDataFile(DriverContext* context, int32_t index);

// Saves the DEVMODE into the preset's file and, when that succeeded, its
// name and comment entries; drops the snapshots. 0 for a refused path or a
// failed save.
int32_t SavePreset(DriverContext* context, const WCHAR* key);
int32_t SavePresetByIndex(DriverContext* context, int32_t index);
// The same without the name and comment.
int32_t SavePresetFile(DriverContext* context, const WCHAR* key);
int32_t SavePresetFileByIndex(DriverContext* context, int32_t index);

// 1 when the index is 0 to 15 and the preset's file is writable.
int32_t IsPresetWritable(DriverContext* context, int32_t index);
// 1 unless "Readonly" of the file's printer-name section is 1.
int32_t IsSettingFileWritable(DriverContext* context, const WCHAR* file);

// Creates the first free user setting file "user%04d.qst" (0 to 9999) in
// the data root, or in a shared environment (outside a DEVMODE conversion)
// in the printer's data folder, and names it in the destination. A number
// is free when no file of that name exists: the file is created
// exclusively, so two processes never get the same name. 1, or 0 with the
// destination emptied when no number is free, the folder cannot be written
// or the name does not fit the capacity.
int32_t MakeFreeUserSettingFileName(DriverContext* context, WCHAR* destination, size_t capacity = kStatePathChars);
// Gives preset index a user setting file of its own when its path is
// empty, refused or names a shipped default (ending in 'r' or 'R', such as
// "qsr"). 1 when the preset then has a usable path, else 0.
int32_t EnsurePresetFileName(DriverContext* context, int32_t index);

// Re-saves every preset (at most 16) through its data copy, keeping each
// file's "Readonly" entry; a preset whose data copy is refused or whose own
// file cannot be loaded is not re-saved. The working DEVMODE is restored
// afterwards.
void RefreshPresets(DriverContext* context);
