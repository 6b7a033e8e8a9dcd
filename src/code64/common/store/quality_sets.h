// Quality sets and stamps: two stored lists of the per-printer settings ini.
// A quality set is a setting file of its own that holds the quality-set
// members, listed in the printer's section ("QualityCount", "QualityList" n
// and "QualityList" n "Name"); a stamp is a section "Stamp" n + language
// code of the settings ini itself, counted by "StampCount" of the language
// section. Every change of a counter is a read-modify-write under
// DriverMutex.
#pragma once

#include <cstdint>
#include <string>

#include "code64/common/core/driver_context.h"

inline constexpr int32_t kStampIndexNoCount = 256;  // SaveStamp leaves the count alone
// The most entries of a stored list that are followed: the counts come from
// the shared settings ini, which anyone may have written, and every entry
// costs a load and a rewrite under DriverMutex. Stamps 0 to 255 can exist
// (index 256 is the stamp that leaves the count alone).
inline constexpr int32_t kStoredListLimit = 256;

// ---------------------------------------------------------------- quality sets

// The stored quality sets a print macro can name: tdmUserPrintMacro holds
// kFirstUserQualityMacro + the set's index for the first
// kUserQualitySetCount sets of the list.
inline constexpr int32_t kFirstUserQualityMacro = 32;
inline constexpr int32_t kUserQualitySetCount = 8;

// "QualityCount" of the printer section: 0 when absent or negative, at
// most kStoredListLimit.
int32_t GetQualityCount(DriverContext* context);
// "QualityList" index, with "Name" appended for kind 1; the buffer holds at
// least kQualityListKeyChars characters.
inline constexpr int32_t kQualityListKeyChars = 32;
void FormatQualityListKey(WCHAR* buffer, int32_t index);
void FormatQualityListNameKey(WCHAR* buffer, int32_t index, int32_t kind);

// Each answers the load or save result (0 when the set's path is missing,
// refused or its file fails).
int32_t ApplyQualitySet(DriverContext* context, const WCHAR* key);
int32_t ApplyQualitySetByIndex(DriverContext* context, int32_t index);
void LoadQualitySetName(DriverContext* context, const WCHAR* key);
// The name of set `index` of the list (its "QualityList" n "Name" key), read
// without loading the set's file; empty for a negative index or no name.
std::u16string ReadQualitySetName(DriverContext* context, int32_t index);

// Loads the quality setting file that the user macro selects.
void LoadQualityListSetting(DriverContext* context);

// Saves the set's file and then its name key ("QualityList" n "Name" from
// wdmUserSetName); the constraint DLL writes the file only.
int32_t SaveQualitySet(DriverContext* context, const WCHAR* key);
int32_t SaveQualitySetByIndex(DriverContext* context, int32_t index);
int32_t SaveQualityFile(DriverContext* context, const WCHAR* key);
int32_t SaveQualityFileByIndex(DriverContext* context, int32_t index);
int32_t ApplyQualityDataFile(DriverContext* context, const WCHAR* key);
int32_t ApplyQualityDataFileByIndex(DriverContext* context, int32_t index);
void ReadQualityDataFileName(DriverContext* context, const WCHAR* key);
void ReadQualityDataFileNameByIndex(DriverContext* context, int32_t index);
// Appends a set; its index, or -1 when the path is refused (see
// IsConfinedSettingPath), the list holds kStoredListLimit sets or cannot be
// written.
int32_t AddQualitySet(DriverContext* context, const WCHAR* path, const WCHAR* name);
// Saves the quality members as a new last set named by wdmUserSetName, in
// a user setting file of its own (see MakeFreeUserSettingFileName); its
// index, or -1 when `limit` sets exist or the file or an entry cannot be
// written (then neither the file nor an entry is left behind).
int32_t AddUserQualitySet(DriverContext* context, int32_t limit);
void ResetQualityCount(DriverContext* context);
// Re-saves the sets (at most kStoredListLimit) through their data copies;
// the working DEVMODE is restored afterwards.
void RefreshQualitySets(DriverContext* context);
// The data copy ("qsq") of a set's file: the same name part in the data
// root, or in a shared environment in the printer's data folder. False when
// it cannot be built.
bool BuildQualityDataPath(DriverContext* context, const WCHAR* path, WCHAR* buffer, size_t capacity);

// ---------------------------------------------------------------- stamps

// "StampCount" of the language section: 0 when absent or negative, at
// most kStoredListLimit.
int32_t GetStampCount(DriverContext* context);
void SetStampCount(DriverContext* context, int32_t count);
// "Stamp%d%s" with the index and the code of the current UI language.
void FormatStampKey(WCHAR* buffer, int32_t index, int32_t reserved, DriverContext* context);
int32_t ApplyStamp(DriverContext* context, int32_t index);
// Saves the stamp members as stamp `index`, raising the count to index + 1
// when needed (index 256 leaves the count alone). 0 for an index outside 0
// to 256 or a failed write.
int32_t SaveStamp(DriverContext* context, int32_t index);
// Saves the stamp members as a new last stamp; its index, or -1 (the list
// holds kStoredListLimit stamps, or the save failed).
int32_t AddStamp(DriverContext* context);
// Removes stamp `index` (0 <= index < count), moving the later stamps down;
// 0 for an index outside the list. A stored count above kStoredListLimit is
// taken as that limit, so the count afterwards is at most the limit - 1.
int32_t DeleteStamp(DriverContext* context, int32_t index);
// Re-saves the stamps (at most kStoredListLimit); the working DEVMODE is
// restored afterwards.
void RefreshStamps(DriverContext* context);
int32_t GetDefaultStampCount(DriverContext* context);
int32_t ApplyDefaultStamp(DriverContext* context, int32_t index);
int32_t ReadStampCount(const WCHAR* path, const WCHAR* section, DriverContext* context);
int32_t ApplyStampFromFile(const WCHAR* path, int32_t reserved, int32_t index, DriverContext* context);
void ReloadSelectedStamp(DriverContext* context);
