// Setting-file sections, imports and first-use preferences: the parts of
// them that fresh defaults use.
#pragma once

#include <cstddef>

#include "code64/common/core/driver_context.h"

// The default font name of the header/footer and copy-protect texts, into
// `destination` (capacity characters, terminated): the Japanese gothic face
// for the Japanese language resource DLL, else "Arial".
void GetDefaultFontName(DriverContext* context, WCHAR* destination, size_t capacity);
