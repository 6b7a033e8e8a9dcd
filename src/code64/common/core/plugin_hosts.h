// The plug-in hosts a driver context holds: the job-control plug-in and the
// security-watermark plug-in while each is loaded. The store's job-control
// host (store/job_control_host.h) and plug-in registry
// (store/plugin_registry.h) load and release them.
#pragma once

#include <cstdint>

#include "platform/modules/jobcontrol/job_control_interface.h"
#include "platform/modules/plugins/plugin_interfaces.h"
#include "platform/win32.h"

// The plug-in as one context holds it; all empty while it is not loaded.
struct JobControlHost {
  HMODULE module;
  HANDLE connection;
  JobControlGetInterface get_interface;
  JobControlDisposeInterface dispose_interface;
  const JobControlInterface* table;
  uint16_t version;
};

// The security-watermark plug-in while the printer-properties sheet holds
// it (the interface DLL loads and releases it).
struct WatermarkPluginHost {
  int32_t enabled;  // the id is enabled for the printer
  int32_t found;    // the DLL's path is known
  HMODULE module;
  TbuiGetInterfaceFn get_interface;
  TbuiDisposeInterfaceFn dispose_interface;
  TbuiInterface* table;
  void* instance;
};
