// Marks the entry points a driver DLL exports; everything else is hidden.
#pragma once

#define TQDX_EXPORT extern "C" __attribute__((visibility("default")))
