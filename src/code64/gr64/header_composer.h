// The texts of the job stream's header blocks: the job-start text (243),
// the page-start text (244) and the page-end text (241), composed from the
// JobStart, PageStart and PageEnd command groups of the compiled model
// description. Each composer runs twice for one block: a measure pass
// (buffer length 0, no buffer) that only counts bytes, then a write pass
// into a buffer of exactly the measured length. A negative answer fails.
//
// A command group is a condition with two command lists; the commands turn
// the current settings into "@PJL SET" lines, literals and a few computed
// lines (date, driver name, device fonts, font substitution, colour
// profile). Every value taken from the settings or the machine (text items,
// names, paths, font names) is made safe before it reaches a line: control
// bytes become spaces and double quotes apostrophes, a double-byte
// character is kept whole or dropped whole. The write pass never writes
// past its buffer and fails unless it wrote exactly the bytes measured.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

struct CommandGroup;

using HeaderComposer = int32_t (*)(DriverContext* context, uint32_t buffer_length, uint8_t* buffer,
                                   uint32_t* out_length);

int32_t ComposeJobStartHeader(DriverContext* context, uint32_t buffer_length, uint8_t* buffer, uint32_t* out_length);
int32_t ComposePageStartHeader(DriverContext* context, uint32_t buffer_length, uint8_t* buffer,
                               uint32_t* out_length);
int32_t ComposePageEndHeader(DriverContext* context, uint32_t buffer_length, uint8_t* buffer, uint32_t* out_length);

// Composes one command group of the context's compiled description: the
// write pass when both a length and a buffer are given, else the measure
// pass. The bytes counted go to `out_length` (0 on failure). A group that is
// null, or whose chosen list is missing, composes nothing (answer 0).
// Answers -1 when an option's item or node is missing, a text option has no
// value, an entry has an unknown kind, the groups nest too deeply or the
// lists do not end, and when the write pass's bytes differ from
// `buffer_length`. A measure pass that counted bytes answers at least 1.
int32_t ComposeCommandGroup(DriverContext* context, const CommandGroup* group, uint32_t buffer_length,
                            uint8_t* buffer, uint32_t* out_length);
