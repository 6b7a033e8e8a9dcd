// The output-filter plug-in stand-in: a FilterInterface table that passes
// every call on to the next library of the chain (see output_library.h).
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/modules.h"
#include "platform/modules/output_library/job_files.h"
#include "platform/modules/output_library/output_library.h"
#include "platform/modules/standin_config.h"

namespace {

// More names than any chain has: a list without its null end is cut here.
constexpr size_t kMaxChainNames = 64;

HMODULE g_self = nullptr;

// The next library of the chain, reached either way.
struct Next {
  HMODULE module = nullptr;
  // Another filter.
  FilterInterface* table = nullptr;
  PFN_ITQDXDisposeInterface dispose = nullptr;
  // The output library.
  PFN_DrvSplStartDoc start_doc = nullptr;
  PFN_DrvSplWritePrinter write = nullptr;
  PFN_DrvSplChannelCall start_page = nullptr;
  PFN_DrvSplChannelCall end_page = nullptr;
  PFN_DrvSplChannelCall end_doc = nullptr;
  PFN_DrvSplChannelCall close = nullptr;
  HANDLE channel = nullptr;
};

struct FilterChannel {
  Next next;
  tqdx_output::JobFile journal;
  std::vector<std::string> early_lines;  // said before the job id is known
};

std::mutex g_lock;
std::unordered_set<FilterChannel*>& Channels() {
  static std::unordered_set<FilterChannel*> channels;
  return channels;
}

FilterChannel* Find(HANDLE handle) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto* channel = static_cast<FilterChannel*>(handle);
  if (channel != nullptr && Channels().count(channel) != 0) return channel;
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

void Journal(FilterChannel& channel, const std::string& line) {
  if (channel.journal.is_open()) {
    channel.journal.WriteLine(line);
  } else {
    channel.early_lines.push_back(line);
  }
}

std::u16string Wide(const char* text) {
  const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (length <= 0) return {};
  std::u16string out(static_cast<size_t>(length), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), length);
  out.pop_back();
  return out;
}

template <typename Function>
Function Export(HMODULE module, const char* name) {
  return standin::ProcAs<Function>(GetProcAddress(module, name));
}

// Binds the library after this filter in the chain.
bool BindNext(char** names, Next& next) {
  std::vector<std::u16string> chain;
  for (size_t i = 0; i < kMaxChainNames && names[i] != nullptr; ++i) chain.push_back(Wide(names[i]));
  size_t self = 0;
  for (size_t i = 0; i < chain.size(); ++i) {
    if (!chain[i].empty() && GetModuleHandleW(chain[i].c_str()) == g_self) {
      self = i;
      break;
    }
  }
  if (self + 1 >= chain.size() || chain[self + 1].empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return false;
  }
  next.module = LoadLibraryW(chain[self + 1].c_str());
  if (next.module == nullptr) return false;
  if (auto get = Export<PFN_ITQDXGetInterface>(next.module, "ITQDXGetInterface")) {
    next.dispose = Export<PFN_ITQDXDisposeInterface>(next.module, "ITQDXDisposeInterface");
    if (get(kFilterInterfaceVersion, &next.table) != FALSE && next.table != nullptr &&
        next.table->open(&next.channel, names) != FALSE) {
      return true;
    }
  } else {
    next.start_doc = Export<PFN_DrvSplStartDoc>(next.module, "DrvSplStartDocEx");
    if (next.start_doc == nullptr) next.start_doc = Export<PFN_DrvSplStartDoc>(next.module, "DrvSplStartDoc");
    next.write = Export<PFN_DrvSplWritePrinter>(next.module, "DrvSplWritePrinter");
    next.start_page = Export<PFN_DrvSplChannelCall>(next.module, "DrvSplStartPage");
    next.end_page = Export<PFN_DrvSplChannelCall>(next.module, "DrvSplEndPage");
    next.end_doc = Export<PFN_DrvSplChannelCall>(next.module, "DrvSplEndDoc");
    next.close = Export<PFN_DrvSplChannelCall>(next.module, "DrvSplClose");
    if (next.start_doc != nullptr && next.write != nullptr) return true;
    SetLastError(ERROR_PROC_NOT_FOUND);
  }
  if (next.table != nullptr && next.dispose != nullptr) next.dispose(next.table);
  FreeLibrary(next.module);
  next = Next{};
  return false;
}

BOOL Open(HANDLE* handle, char** names) {
  if (handle == nullptr || names == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *handle = nullptr;
  auto channel = std::make_unique<FilterChannel>();
  if (!BindNext(names, channel->next)) return FALSE;
  Journal(*channel, std::string("Open ") + (channel->next.table != nullptr ? "filter" : "output library"));
  std::lock_guard<std::mutex> guard(g_lock);
  Channels().insert(channel.get());
  *handle = channel.release();
  return TRUE;
}

BOOL StartDocument(HANDLE handle, HANDLE printer, DWORD job_id) {
  FilterChannel* channel = Find(handle);
  if (channel == nullptr) return FALSE;
  const std::u16string folder = tqdx_output::PrepareOutputFolder();
  if (!folder.empty() && channel->journal.Create(folder, tqdx_output::JobFileName(job_id, u".filter.log"))) {
    for (const std::string& line : channel->early_lines) channel->journal.WriteLine(line);
    channel->early_lines.clear();
  }
  Journal(*channel, "StartDoc job=" + std::to_string(job_id));
  Next& next = channel->next;
  if (next.table != nullptr) return next.table->start_document(next.channel, printer, job_id);
  next.channel = next.start_doc(printer, job_id);
  return next.channel != nullptr ? TRUE : FALSE;
}

BOOL Write(HANDLE handle, const void* bytes, DWORD length, DWORD* written) {
  if (written != nullptr) *written = 0;
  FilterChannel* channel = Find(handle);
  if (channel == nullptr) return FALSE;
  Journal(*channel, "Write " + std::to_string(length));
  Next& next = channel->next;
  if (next.table != nullptr) return next.table->write(next.channel, bytes, length, written);
  return next.write(next.channel, const_cast<void*>(bytes), length, written);
}

enum class Slot { kStartPage, kEndPage, kEndDocument };

BOOL PassOn(HANDLE handle, Slot slot) {
  static const char* const kNames[] = {"StartPage", "EndPage", "EndDoc"};
  FilterChannel* channel = Find(handle);
  if (channel == nullptr) return FALSE;
  Journal(*channel, kNames[static_cast<int>(slot)]);
  Next& next = channel->next;
  // The table is packed: its pointers are read by name, never through a
  // member pointer that would assume their natural alignment.
  if (next.table != nullptr) {
    switch (slot) {
      case Slot::kStartPage: return next.table->start_page(next.channel);
      case Slot::kEndPage: return next.table->end_page(next.channel);
      case Slot::kEndDocument: return next.table->end_document(next.channel);
    }
  }
  PFN_DrvSplChannelCall function = slot == Slot::kStartPage ? next.start_page
                                    : slot == Slot::kEndPage ? next.end_page
                                                             : next.end_doc;
  return function != nullptr ? function(next.channel) : TRUE;
}

BOOL StartPage(HANDLE handle) { return PassOn(handle, Slot::kStartPage); }
BOOL EndPage(HANDLE handle) { return PassOn(handle, Slot::kEndPage); }
BOOL EndDocument(HANDLE handle) { return PassOn(handle, Slot::kEndDocument); }

BOOL Close(HANDLE handle) {
  std::unique_ptr<FilterChannel> channel;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto* found = static_cast<FilterChannel*>(handle);
    if (found == nullptr || Channels().erase(found) == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    channel.reset(found);
  }
  Journal(*channel, "Close");
  Next& next = channel->next;
  if (next.table != nullptr) {
    next.table->close(next.channel);
    if (next.dispose != nullptr) next.dispose(next.table);
  } else if (next.close != nullptr && next.channel != nullptr) {
    next.close(next.channel);
  }
  FreeLibrary(next.module);
  return TRUE;
}

FilterInterface g_table = {kFilterInterfaceVersion, &Open, &Close, &StartDocument, &EndDocument,
                           &StartPage, &EndPage, &Write};

}  // namespace

STANDIN_EXPORT BOOL ITQDXGetInterface(DWORD version, FilterInterface** table) {
  if (table == nullptr) return FALSE;
  *table = nullptr;
  if (version != kFilterInterfaceVersion) return FALSE;
  *table = &g_table;
  return TRUE;
}

STANDIN_EXPORT BOOL ITQDXDisposeInterface(FilterInterface* table) { return table == &g_table ? TRUE : FALSE; }

STANDIN_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) g_self = reinterpret_cast<HMODULE>(instance);
  return TRUE;
}
