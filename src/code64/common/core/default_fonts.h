// The default font of the texts the driver prints itself (header and
// footer, copy protection), which depends on the language resource DLL.
#pragma once

#include <cstddef>

#include "code64/common/core/driver_context.h"

// The default font name of the header/footer and copy-protect texts, into
// `destination` (capacity characters, terminated): the Japanese gothic face
// for the Japanese language resource DLL, else "Arial".
void GetDefaultFontName(DriverContext* context, WCHAR* destination, size_t capacity);
