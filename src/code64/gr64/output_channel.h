// The output channel of a document: the model's output library, or a filter
// plug-in in front of it, through which the job stream leaves the driver.
// Bytes go out in chunks of at most 4096 bytes; a failed or short write
// latches the device's write failure, after which every page start and
// drawing call fails.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/store/plugin_registry.h"
#include "code64/gr64/shared_services.h"
#include "platform/win32.h"

struct Pdev;

inline constexpr uint32_t kChannelChunkBytes = 4096;
inline constexpr const char* kFilterCategory = kOutputFilterPluginCategory;
inline constexpr DWORD kFilterInterfaceVersion = 256;
// The longest driver path whose directory can hold the output library.
inline constexpr size_t kMaxDriverPathChars = 240;

// The table a filter plug-in gives: a 32-bit word, then seven functions,
// packed on 4-byte boundaries.
#pragma pack(push, 4)
struct FilterInterface {
  DWORD version;
  BOOL (*open)(HANDLE* channel, char** names);
  BOOL (*close)(HANDLE channel);
  BOOL (*start_document)(HANDLE channel, HANDLE printer, DWORD job_id);
  BOOL (*end_document)(HANDLE channel);
  BOOL (*start_page)(HANDLE channel);
  BOOL (*end_page)(HANDLE channel);
  BOOL (*write)(HANDLE channel, const void* bytes, DWORD length, DWORD* written);
};
#pragma pack(pop)
static_assert(sizeof(FilterInterface) == 60, "the filter table is packed");

using FilterGetInterface = BOOL (*)(DWORD version, FilterInterface** table);
using FilterDisposeInterface = BOOL (*)(FilterInterface* table);

// The output library's functions.
using SplStartDoc = HANDLE (*)(HANDLE printer, DWORD job_id);
using SplWritePrinter = BOOL (*)(HANDLE channel, LPVOID bytes, DWORD length, LPDWORD written);
using SplChannelCall = BOOL (*)(HANDLE channel);

// Where a document's bytes go; part of the device record.
struct OutputChannel {
  HMODULE library;  // the output library or the first filter of the chain
  HANDLE channel;   // what starting the document answered
  SplWritePrinter write;
  SplChannelCall start_page;
  SplChannelCall end_page;
  SplChannelCall end_document;
  SplChannelCall close;
  // The filter binding.
  uint32_t filter_in_use;
  uint32_t filter_forces_raw;
  PluginList* filter_list;
  NameList* filter_names;
  FilterInterface* filter;
  FilterGetInterface get_interface;
  FilterDisposeInterface dispose_interface;
};

// Sends bytes through the channel in chunks of at most 4096 bytes. Without
// a bound library or write function the bytes are dropped and the call
// succeeds; a failed or short write latches the device's write failure and
// fails. With the failure latched nothing is written.
bool WriteToChannel(Pdev* pdev, const void* bytes, uint32_t length);

// The file name of the model's output library (in the driver directory),
// from the context's model block; null without one.
const char16_t* GetModelOutputLibraryName(const DriverContext* context);

// The output library's path in the printer's driver directory (with its
// name, or the directory alone) into a buffer of MAX_PATH characters; false
// when the driver path is missing, longer than 240 characters or has no
// directory.
bool GetOutputLibraryPath(Pdev* pdev, HANDLE printer, WCHAR* buffer, bool with_name);

// The chain of a filter list: the install paths of its entries that have
// one, then the output library's path, then a null entry; count = names + 2.
// Null when memory runs out.
NameList* BuildFilterList(const PluginList* filters, const char* output_library_path);

// Takes the filter interface from the loaded library; false when it has no
// ITQDXGetInterface or that refuses.
bool BindFilterPlugin(Pdev* pdev);

// Binds the document's channel and starts the document on it: a filter
// chain when the device uses a filter (falling back to the output library
// when the filter does not load), else the output library. False when no
// library can be loaded, the filter gives no interface or refuses to open,
// or starting the document gives no channel; nothing stays bound then.
bool BindOutputChannel(Pdev* pdev);

// Page and document calls on the channel. A filter's refusal to end a page
// answers false; the output library's answers are not used.
void ChannelStartPage(Pdev* pdev);
bool ChannelEndPage(Pdev* pdev);
// Ends the document, closes the channel and frees the library.
void CloseOutputChannel(Pdev* pdev);
// The record writer's sink for the device's channel.
void ConnectRecordSink(Pdev* pdev);
