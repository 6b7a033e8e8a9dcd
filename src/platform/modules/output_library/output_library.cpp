// The output library stand-in: the DrvSpl* exports through which the
// graphics DLL sends a job, writing its bytes to the job file (see
// output_library.h for the files and settings).
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

#include "platform/kernel/kernel.h"
#include "platform/modules/output_library/job_files.h"
#include "platform/modules/output_library/output_library.h"
#include "platform/modules/standin_config.h"

namespace {

struct Channel {
  DWORD job_id = 0;
  tqdx_output::JobFile data;     // closed at the end of the document
  tqdx_output::JobFile journal;  // closed with the channel
  DWORD accepted = 0;
  DWORD limit = 0xFFFFFFFF;
};

std::mutex g_lock;
std::unordered_set<Channel*>& Channels() {
  static std::unordered_set<Channel*> channels;
  return channels;
}

// The live channel of a handle, or null with ERROR_INVALID_HANDLE. Caller
// holds the lock.
Channel* Find(HANDLE handle) {
  auto* channel = static_cast<Channel*>(handle);
  if (channel != nullptr && Channels().count(channel) != 0) return channel;
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

HANDLE StartDocument(const char* call, DWORD job_id) {
  const std::u16string folder = tqdx_output::PrepareOutputFolder();
  if (folder.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  auto channel = std::make_unique<Channel>();
  channel->job_id = job_id;
  channel->limit = tqdx_output::WriteLimit();
  if (!channel->data.Create(folder, tqdx_output::JobFileName(job_id, u".prn")) ||
      !channel->journal.Create(folder, tqdx_output::JobFileName(job_id, u".log"))) {
    return nullptr;
  }
  channel->journal.WriteLine(std::string(call) + " job=" + std::to_string(job_id));
  std::lock_guard<std::mutex> guard(g_lock);
  Channels().insert(channel.get());
  return channel.release();
}

BOOL Note(HANDLE handle, const char* call) {
  std::lock_guard<std::mutex> guard(g_lock);
  Channel* channel = Find(handle);
  if (channel == nullptr) return FALSE;
  channel->journal.WriteLine(call);
  return TRUE;
}

}  // namespace

STANDIN_EXPORT HANDLE DrvSplStartDocEx(HANDLE /*printer*/, DWORD job_id) {
  return StartDocument("StartDocEx", job_id);
}

STANDIN_EXPORT HANDLE DrvSplStartDoc(HANDLE /*printer*/, DWORD job_id) { return StartDocument("StartDoc", job_id); }

STANDIN_EXPORT BOOL DrvSplWritePrinter(HANDLE handle, LPVOID bytes, DWORD length, LPDWORD written) {
  if (written != nullptr) *written = 0;
  std::lock_guard<std::mutex> guard(g_lock);
  Channel* channel = Find(handle);
  if (channel == nullptr) return FALSE;
  if (bytes == nullptr && length > 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!channel->data.is_open()) {
    channel->journal.WriteLine("Write " + std::to_string(length) + " after the end of the document");
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const DWORD room = channel->limit - channel->accepted;
  const DWORD taken = length < room ? length : room;
  if (taken == 0 && length > 0) {
    channel->journal.WriteLine("Write " + std::to_string(length) + " refused: the job is full");
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  if (!channel->data.Write(bytes, taken)) {
    channel->journal.WriteLine("Write " + std::to_string(length) + " failed");
    return FALSE;
  }
  channel->accepted += taken;
  channel->journal.WriteLine(taken == length ? "Write " + std::to_string(length)
                                             : "Write " + std::to_string(length) + " took " + std::to_string(taken));
  if (written != nullptr) *written = taken;
  return TRUE;
}

STANDIN_EXPORT BOOL DrvSplStartPage(HANDLE handle) { return Note(handle, "StartPage"); }

STANDIN_EXPORT BOOL DrvSplEndPage(HANDLE handle) { return Note(handle, "EndPage"); }

STANDIN_EXPORT BOOL DrvSplEndDoc(HANDLE handle) {
  std::lock_guard<std::mutex> guard(g_lock);
  Channel* channel = Find(handle);
  if (channel == nullptr) return FALSE;
  channel->journal.WriteLine("EndDoc");
  channel->data.Close();
  return TRUE;
}

STANDIN_EXPORT BOOL DrvSplClose(HANDLE handle) {
  std::unique_ptr<Channel> channel;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    channel.reset(Find(handle));
    if (channel == nullptr) return FALSE;
    Channels().erase(channel.get());
  }
  channel->journal.WriteLine("Close");
  return TRUE;
}
