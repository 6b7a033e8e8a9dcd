/*
 * Binds the job's output either to a filter plug-in or to the output library beside the printer
 * driver, and carries the record writer's bytes there. BindOutputChannel picks the route, fills
 * pdev->channel and connects WriteChannelChunks as the writer's sink. After that, WriteToChannel
 * sends bytes through that sink, while the page calls go straight to the bound library.
 * CloseOutputChannel ends the document, unloads the library and detaches the sink. The routes
 * share one channel record, and a failed write is remembered in the device's flags.
 */
#include "code64/gr64/output_channel.h"

#include <algorithm>
#include <cstring>

#include "code64/gr64/pdev.h"

namespace {

// A missing export is not an error here; the pointers are tested before they are called, so
// optional entry points may be absent.
template <typename Function>
Function Export(HMODULE module, const char* name) {
  return standin::ProcAs<Function>(GetProcAddress(module, name));
}

char* CopyText(const char* text) {
  const size_t length = std::strlen(text);
  // The zero-filled extra byte is the terminator, which is why only `length` bytes are copied.
  auto* copy = static_cast<char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, length + 1));
  if (copy != nullptr) std::memcpy(copy, text, length);
  return copy;
}

HMODULE LoadAnsiLibrary(const char* path) {
  WCHAR wide[MAX_PATH] = {};
  // The length -1 converts the terminator as well, so a path that does not fit MAX_PATH characters
  // with it gives 0 and is refused rather than cut.
  if (path == nullptr || MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH) <= 0) return nullptr;
  return LoadLibraryW(wide);
}

// The sink of the record writer: the device's channel in 4096-byte chunks.
BOOL WriteChannelChunks(void* context, const uint8_t* bytes, uint32_t length, uint32_t* written) {
  auto* pdev = static_cast<Pdev*>(context);
  OutputChannel& channel = pdev->channel;
  *written = 0;
  const bool through_filter = channel.filter_in_use != 0 && channel.filter != nullptr;
  // With nothing to write to, the full length is reported as written, so the writer sees success
  // instead of a failed job.
  if (channel.library == nullptr || (!through_filter && channel.write == nullptr) ||
      (through_filter && channel.filter->write == nullptr)) {
    *written = length;  // no channel: the bytes are dropped
    return TRUE;
  }
  uint32_t sent = 0;
  while (sent < length) {
    // 10000 bytes go out as 4096, 4096 and 1808.
    const DWORD chunk = std::min<uint32_t>(length - sent, kChannelChunkBytes);
    DWORD done = 0;
    const BOOL ok = through_filter
                        ? channel.filter->write(channel.channel, bytes + sent, chunk, &done)
                        : channel.write(channel.channel, const_cast<uint8_t*>(bytes + sent), chunk, &done);
    // A short write counts as a failure even when the call reports success. The flag outlives this
    // call, and the reported count is capped at the chunk so it cannot exceed what was offered.
    if (!ok || done < chunk) {
      pdev->flags |= kPdevWriteFailed;
      *written = sent + std::min<DWORD>(done, chunk);
      return FALSE;
    }
    sent += chunk;
  }
  *written = sent;
  return TRUE;
}

// Clearing filter_in_use is what lets BindOutputChannel go on to load the output library directly.
// The loaded library and the open channel are not touched here.
void DropFilter(Pdev* pdev) {
  OutputChannel& channel = pdev->channel;
  FreePluginList(channel.filter_list);
  FreeNameList(channel.filter_names);
  channel.filter_list = nullptr;
  channel.filter_names = nullptr;
  channel.filter_in_use = 0;
  channel.filter = nullptr;
  channel.get_interface = nullptr;
  channel.dispose_interface = nullptr;
}

// Nothing stays bound after a failed binding.
bool Unbind(Pdev* pdev) {
  OutputChannel& channel = pdev->channel;
  // The table must be given back before FreeLibrary, because the dispose function lives in that
  // library.
  if (channel.filter != nullptr && channel.dispose_interface != nullptr) channel.dispose_interface(channel.filter);
  channel.filter = nullptr;
  if (channel.library != nullptr) FreeLibrary(channel.library);
  channel.library = nullptr;
  channel.channel = nullptr;
  channel.write = nullptr;
  channel.start_page = nullptr;
  channel.end_page = nullptr;
  channel.end_document = nullptr;
  channel.close = nullptr;
  return false;
}

}  // namespace

bool WriteToChannel(Pdev* pdev, const void* bytes, uint32_t length) {
  // The flag is tested as well as this send, so after one failed chunk later calls keep answering
  // false while the flag is set.
  return SendToSink(pdev->writer, bytes, length) && (pdev->flags & kPdevWriteFailed) == 0;
}

void ConnectRecordSink(Pdev* pdev) { pdev->writer.sink = RecordSink{WriteChannelChunks, pdev}; }

const char16_t* GetModelOutputLibraryName(const DriverContext* context) {
  return context != nullptr && context->model != nullptr ? context->model->output_library_name : nullptr;
}

// `buffer` must hold MAX_PATH characters. When only the name part fails, the answer is false but
// the buffer already holds the directory, so callers must go by the result.
bool GetOutputLibraryPath(Pdev* pdev, HANDLE printer, WCHAR* buffer, bool with_name) {
  buffer[0] = 0;
  DWORD needed = 0;
  // This call only asks for the size; its own failure is expected and `needed` is what counts.
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  if (needed < sizeof(DRIVER_INFO_2W)) return false;
  auto* info = static_cast<DRIVER_INFO_2W*>(PdevAlloc(pdev->pool, needed));
  if (info == nullptr) return false;
  bool ok = GetPrinterDriverW(printer, nullptr, 2, reinterpret_cast<LPBYTE>(info), needed, &needed) &&
            info->pDriverPath != nullptr;
  size_t cut = 0;
  if (ok) {
    const size_t length = static_cast<size_t>(lstrlenW(info->pDriverPath));
    ok = length <= kMaxDriverPathChars;
    for (size_t i = 0; ok && i < length; ++i) {
      // `cut` ends one past the last backslash: for C:\drv\x.dll it is 7, so six characters,
      // C:\drv, are kept.
      if (info->pDriverPath[i] == u'\\') cut = i + 1;
    }
    // Rejects a path without a backslash (cut 0) or with its only one at the start (cut 1), which
    // would leave an empty directory.
    ok = ok && cut > 1;
  }
  if (ok) {
    // The directory without its last backslash.
    std::memcpy(buffer, info->pDriverPath, (cut - 1) * sizeof(WCHAR));
    buffer[cut - 1] = 0;
  }
  PdevFree(pdev->pool, info);
  // The stand-in's module loader takes full paths and keeps no search path,
  // so the driver directory is not added to the process's PATH.
  if (!ok || !with_name) return ok;
  const WCHAR* name = pdev->output_library_name;
  if (name == nullptr || name[0] == 0) return false;
  const size_t directory = cut - 1;
  const size_t name_length = static_cast<size_t>(lstrlenW(name));
  // Counts the directory, the backslash and the name; the strict limit leaves room for the
  // terminator.
  if (directory + 1 + name_length >= MAX_PATH) return false;
  buffer[directory] = u'\\';
  std::memcpy(buffer + directory + 1, name, (name_length + 1) * sizeof(WCHAR));
  return true;
}

// The list holds the usable filter paths in their order, then the output library, then a null
// pointer. The caller owns it and releases it with FreeNameList.
NameList* BuildFilterList(const PluginList* filters, const char* output_library_path) {
  if (filters == nullptr || output_library_path == nullptr) return nullptr;
  uint32_t paths = 0;
  for (uint32_t i = 0; i < filters->count; ++i) {
    const PluginEntry* entry = filters->entries != nullptr ? filters->entries[i] : nullptr;
    if (entry != nullptr && entry->install_path != nullptr && entry->install_path[0] != 0) ++paths;
  }
  auto* list = static_cast<NameList*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(NameList)));
  if (list == nullptr) return nullptr;
  // Two extra slots: the output library and the closing null, which the zero fill supplies.
  list->names = static_cast<char**>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, (paths + 2) * sizeof(char*)));
  if (list->names == nullptr) {
    FreeNameList(list);
    return nullptr;
  }
  uint32_t at = 0;
  for (uint32_t i = 0; i < filters->count; ++i) {
    const PluginEntry* entry = filters->entries != nullptr ? filters->entries[i] : nullptr;
    if (entry == nullptr || entry->install_path == nullptr || entry->install_path[0] == 0) continue;
    if ((list->names[at] = CopyText(entry->install_path)) == nullptr) {
      FreeNameList(list);
      return nullptr;
    }
    ++at;
  }
  if ((list->names[at] = CopyText(output_library_path)) == nullptr) {
    FreeNameList(list);
    return nullptr;
  }
  // The count includes the null slot: two filter paths give 4.
  list->count = paths + 2;
  return list;
}

bool BindFilterPlugin(Pdev* pdev) {
  OutputChannel& channel = pdev->channel;
  channel.get_interface = Export<FilterGetInterface>(channel.library, "ITQDXGetInterface");
  channel.dispose_interface = Export<FilterDisposeInterface>(channel.library, "ITQDXDisposeInterface");
  if (channel.get_interface == nullptr) return false;
  FilterInterface* table = nullptr;
  if (!channel.get_interface(kFilterInterfaceVersion, &table) || table == nullptr) return false;
  // Stored only once the table is known to be there, since a non-null filter makes the page and
  // close calls take the filter route.
  channel.filter = table;
  return true;
}

bool BindOutputChannel(Pdev* pdev) {
  OutputChannel& channel = pdev->channel;
  WCHAR path[MAX_PATH] = {};
  const bool have_path = GetOutputLibraryPath(pdev, pdev->printer, path, true);
  // If the names cannot be built or the first one does not load, DropFilter clears filter_in_use
  // and the direct load below takes over.
  if (channel.filter_in_use != 0) {
    char ansi[MAX_PATH * 2] = {};
    const bool converted =
        have_path && WideCharToMultiByte(CP_ACP, 0, path, -1, ansi, sizeof(ansi), nullptr, nullptr) > 0;
    FreeNameList(channel.filter_names);
    channel.filter_names = converted ? BuildFilterList(channel.filter_list, ansi) : nullptr;
    if (channel.filter_names == nullptr) {
      DropFilter(pdev);
    } else if ((channel.library = LoadAnsiLibrary(channel.filter_names->names[0])) == nullptr) {
      // A filter that does not load leaves the job to the output library.
      DropFilter(pdev);
    }
  }
  if (channel.filter_in_use == 0 && have_path) channel.library = LoadLibraryW(path);
  if (channel.library == nullptr) return false;

  if (channel.filter_in_use != 0) {
    // Once a filter library has loaded, there is no falling back to the output library: a failure
    // from here on fails the binding.
    if (!BindFilterPlugin(pdev)) {
      Unbind(pdev);
      DropFilter(pdev);
      return false;
    }
    HANDLE handle = nullptr;
    if (channel.filter->open == nullptr || !channel.filter->open(&handle, channel.filter_names->names)) {
      return Unbind(pdev);
    }
    channel.channel = handle;
    if (channel.filter->start_document != nullptr) {
      channel.filter->start_document(channel.channel, pdev->printer, pdev->job_id);
    }
  } else {
    channel.write = Export<SplWritePrinter>(channel.library, "DrvSplWritePrinter");
    channel.start_page = Export<SplChannelCall>(channel.library, "DrvSplStartPage");
    channel.end_page = Export<SplChannelCall>(channel.library, "DrvSplEndPage");
    channel.end_document = Export<SplChannelCall>(channel.library, "DrvSplEndDoc");
    channel.close = Export<SplChannelCall>(channel.library, "DrvSplClose");
    // The Ex entry point is preferred; the plain one is tried only when the library lacks it.
    SplStartDoc start = Export<SplStartDoc>(channel.library, "DrvSplStartDocEx");
    if (start == nullptr) start = Export<SplStartDoc>(channel.library, "DrvSplStartDoc");
    // A document the output library did not start has nowhere to go.
    if (start == nullptr || (channel.channel = start(pdev->printer, pdev->job_id)) == nullptr) return Unbind(pdev);
  }
  // Reached only after the document has started, so a failed binding leaves the writer's sink as
  // it was.
  ConnectRecordSink(pdev);
  return true;
}

void ChannelStartPage(Pdev* pdev) {
  OutputChannel& channel = pdev->channel;
  if (channel.library == nullptr) return;
  if (channel.filter != nullptr) {
    if (channel.filter->start_page != nullptr) channel.filter->start_page(channel.channel);
  } else if (channel.start_page != nullptr) {
    channel.start_page(channel.channel);
  }
}

bool ChannelEndPage(Pdev* pdev) {
  OutputChannel& channel = pdev->channel;
  if (channel.library == nullptr) return true;
  if (channel.filter != nullptr) {
    // Only a filter can fail the page end; a filter without this entry point counts as success.
    return channel.filter->end_page == nullptr || channel.filter->end_page(channel.channel) != FALSE;
  }
  // The output library's result is ignored.
  if (channel.end_page != nullptr) channel.end_page(channel.channel);
  return true;
}

void CloseOutputChannel(Pdev* pdev) {
  OutputChannel& channel = pdev->channel;
  if (channel.library != nullptr) {
    if (channel.filter != nullptr) {
      // The order matters: end the document, close the channel, give the table back, and only then
      // unload the library that holds these functions.
      if (channel.filter->end_document != nullptr) channel.filter->end_document(channel.channel);
      if (channel.filter->close != nullptr) channel.filter->close(channel.channel);
      if (channel.dispose_interface != nullptr) channel.dispose_interface(channel.filter);
    } else {
      if (channel.end_document != nullptr) channel.end_document(channel.channel);
      if (channel.close != nullptr) channel.close(channel.channel);
    }
    if (FreeLibrary(channel.library)) channel.library = nullptr;
  }
  channel.filter = nullptr;
  channel.channel = nullptr;
  channel.write = nullptr;
  channel.start_page = nullptr;
  channel.end_page = nullptr;
  channel.end_document = nullptr;
  channel.close = nullptr;
  // Only the names are released. filter_list and filter_in_use stay, and the next binding builds
  // the names from them again.
  FreeNameList(channel.filter_names);
  channel.filter_names = nullptr;
  pdev->writer.sink = RecordSink{};
}
