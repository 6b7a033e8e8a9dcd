// The driver's side of the job-control plug-in ("OVRJC64.DLL" of the driver
// directory): one host per driver context loads the plug-in, opens a
// connection for the printer and copies job values (user code, owner,
// passwords, user id, document name, telephone, billing code,
// authentication data) between setting items and the plug-in, and between
// setting items and printer data.
//
// Everything the plug-in answers is outside input: the sizes it names are
// bounded (kMaxJobItemBytes) and every text it gives is cut to its item and
// terminated before it reaches a setting.
#pragma once

#include <cstdint>
#include <string>

#include "code64/common/core/plugin_hosts.h"
#include "platform/modules/jobcontrol/job_control_interface.h"
#include "platform/win32.h"

struct DriverContext;

// Events of DispatchJobControlEvent.
inline constexpr uint32_t kJobEventOpen = 0x10004;
inline constexpr uint32_t kJobEventClose = 0x20008;
inline constexpr uint32_t kJobEventCloseOther = 0x20020;
inline constexpr uint32_t kJobEventRead = 0x100;
inline constexpr uint32_t kJobEventWrite = 0x200;
inline constexpr uint32_t kJobEventClearAndWrite = 0x400;
inline constexpr uint32_t kJobEventReadOnce = 0x30040;
inline constexpr uint32_t kJobEventWriteOnce = 0x30080;
inline constexpr uint32_t kJobEventReadAll = 0x10010;
inline constexpr uint32_t kJobEventResetUserCode = 0x30001;

// The most bytes a value of the plug-in may take; a larger size it names is
// refused and the setting stays as it was.
inline constexpr DWORD kMaxJobItemBytes = 0x10000;
// What an item read answers when the plug-in names a size above that.
inline constexpr int32_t kJobItemSizeRefused = ERROR_INVALID_DATA;
// What the load answers when the plug-in grants a version but no table.
inline constexpr int32_t kJobControlNoTable = ERROR_INVALID_FUNCTION;

// The job items that never go to printer data, where every user of the
// printer can read them: the job and stored-job passwords, the
// authentication password and the network key.
inline constexpr uint32_t kJobItemsSecret = 0x3084;

// The record of extension event 57: a module may rewrite the driver version
// sent to the plug-in within `chars` characters (the last one stays 0).
struct DriverVersionRecord {
  WCHAR* buffer;
  int32_t chars;
};
inline constexpr uint32_t kEventDriverVersionText = 57;

// The request dispatcher; answers as each event says (0 = success or
// nothing to do, else the failing result).
int32_t DispatchJobControlEvent(DriverContext* context, uint32_t event, uint32_t mask);

// Wrappers of the dispatcher.
int32_t OpenJobControl(DriverContext* context);                           // load and open
int32_t CloseJobControl(DriverContext* context);                          // close and unload
int32_t ReadJobItemsFromPlugin(DriverContext* context, uint32_t mask);    // over the open connection
int32_t WriteJobItemsToPlugin(DriverContext* context, uint32_t mask);     // over the open connection
int32_t ClearAndWriteJobItems(DriverContext* context, uint32_t mask);     // over the open connection
int32_t ReadJobItemsOnce(DriverContext* context, uint32_t mask);          // load, open, read, close, unload
int32_t WriteJobItemsOnce(DriverContext* context, uint32_t mask);         // load, open, write, close, unload
int32_t ResetUserCodeSources(DriverContext* context);                     // tdmUserCodeGet, tdmUserCodeDLL off

// One item over the open connection (0 without one). ReadJobItem answers
// the plug-in's last result, kJobItemSizeRefused for a size above
// kMaxJobItemBytes, kJobItemUnsupported for a code the table does not hold.
// WriteJobItem's mode 0x400 empties the item in the settings first.
int32_t ReadJobItem(DriverContext* context, int32_t code);
int32_t WriteJobItem(DriverContext* context, int32_t code, uint32_t mode);
// The plug-in drops its stored value of the code; 0 without a connection.
int32_t DeleteJobControlValue(DriverContext* context, int32_t code);
// Tells the plug-in the language of tdmLanguageID; 0 without a connection.
int32_t SendLanguageToJobControl(DriverContext* context);

// The Windows language id of a tdmLanguageID value from the language table:
// (sub-language << 10) | primary, the sub-language being the default one (1)
// where the table names none; a value the table does not hold counts as
// the fallback language.
uint16_t JobControlLanguageId(int32_t language);

// Printer data under each item's field name, codes 1 to 11 of the mask.
// The save leaves kJobItemsSecret out (and drops a value an older release
// left there). Both answer 0.
int32_t LoadJobItemsFromPrinterData(DriverContext* context, uint32_t mask);
int32_t SaveJobItemsToPrinterData(DriverContext* context, uint32_t mask);

// 1 when a connection for the printer can be opened (or one is open);
// loads and unloads the plug-in for the test.
int32_t CanConnectJobControl(DriverContext* context);
// The user code the plug-in holds for the printer (job item 1), which a
// job takes before the settings' own, read over a connection opened for the
// call (or the one open already) without changing a setting. True when a
// connection could be used; the code is empty when the plug-in holds none.
bool ReadPluginUserCode(DriverContext* context, std::u16string* code);
// The step of DEVMODE conversion and of the refresh of stored settings.
int32_t SyncJobControlAtConversion(DriverContext* context);
// The user code of LoadJobUserCode (the printer data's when the server
// imposes one, else the user's own), when it is switched on and not empty,
// becomes tdmUserCode and goes to the plug-in. Answers 1.
int32_t PushServerUserCode(DriverContext* context);
// The first half of PushServerUserCode: the loaded user code, when it is
// switched on and not empty, becomes tdmUserCode. True when it did.
bool TakeLoadedJobUserCode(DriverContext* context);
// The capability word of job item 9 (0 when the plug-in cannot tell).
DWORD GetJobItemCapability(const JobControlInterface* table, HANDLE connection);

// Loads "OVRJC64.DLL" from the printer's driver directory; null (with the
// system's last error) when it cannot be loaded. The one loader of the
// plug-in for every DLL of the driver.
HMODULE LoadJobControlLibrary(HANDLE printer);
