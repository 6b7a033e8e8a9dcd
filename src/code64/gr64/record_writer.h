// The record writer of the graphics DLL: page records are built in place in a
// chain of memory blocks and sent to the output channel as job-stream blocks
// of tag 245, one per block of the chain. The first block of every page is
// held inside the writer, so a page whose records fit in 10240 bytes needs no
// allocation; further blocks come from the owner's block allocator (the
// device's private pool). Records are flushed when a page ends, or early when
// more than 1 MB is pending and a new block is needed.
//
// The writer also holds the latch of a failed write (a failed or short write
// sets it and every later reservation and flush fails) and the graphics-state
// cache through which the raster operation, background mode, brush and colour
// set are sent only when they change (page_records.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/win32.h"

// Little-endian stores and loads for the fields of the job stream; every
// field of a block or record goes through these, never through a host struct.
inline void StoreLe16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}
inline void StoreLe32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  at[2] = static_cast<uint8_t>(value >> 16);
  at[3] = static_cast<uint8_t>(value >> 24);
}
inline void StoreLe32(uint8_t* at, int32_t value) { StoreLe32(at, static_cast<uint32_t>(value)); }
inline void StoreLe16(uint8_t* at, int16_t value) { StoreLe16(at, static_cast<uint16_t>(value)); }
inline uint16_t LoadLe16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }
inline uint32_t LoadLe32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
         (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

// Job-stream block header: tag, three zero bytes, payload length (u32 LE).
inline constexpr uint32_t kBlockHeaderBytes = 8;
inline constexpr uint8_t kPageRecordsTag = 245;  // 0xF5
inline void EncodeBlockHeader(uint8_t (&header)[kBlockHeaderBytes], uint8_t tag, uint32_t payload_length) {
  header[0] = tag;
  header[1] = header[2] = header[3] = 0;
  StoreLe32(header + 4, payload_length);
}

// One block of the record chain; its data area follows the header directly.
struct RecordBlock {
  RecordBlock* next;        // null at the end of the chain
  uint8_t* write_position;  // first free byte
  uint8_t* end;             // just behind the data area

  uint8_t* data() { return reinterpret_cast<uint8_t*>(this) + sizeof(RecordBlock); }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(this) + sizeof(RecordBlock); }
};
static_assert(sizeof(RecordBlock) == 24, "record block header is 24 bytes");

inline constexpr uint32_t kRecordBlockBytes = 10240;
// Blocks given back by a flush are kept, up to this many bytes, for the next
// block of the same size: a large image flushes every megabyte or so and
// would otherwise take fresh memory from the system for every piece.
inline constexpr size_t kKeptBlockBytes = 0x400000;
// Above this many pending bytes, a reservation that needs a new block first
// sends what is collected.
inline constexpr uint32_t kEarlyFlushThreshold = 0x100000;

// Where framed bytes go: the output channel of the document. `write` answers
// non-zero when it took the bytes and reports how many it wrote; a failure or
// a short count latches the writer's write failure. Without a write function
// the bytes are dropped and every write succeeds (no channel bound).
struct RecordSink {
  BOOL (*write)(void* context, const uint8_t* bytes, uint32_t length, uint32_t* written) = nullptr;
  void* context = nullptr;
};

// Where the chain's further blocks come from: the device's private pool.
// Without an allocate function blocks are GlobalAlloc (GMEM_FIXED) blocks.
// It is set before the first block is taken and kept while the writer holds
// blocks, since they are freed through it.
struct RecordBlockAllocator {
  void* (*allocate)(void* context, size_t bytes) = nullptr;
  void (*free)(void* context, void* block) = nullptr;
  void* context = nullptr;
};

// The cached graphics state of the current page: what the last records 49,
// 50, 64, 48 and 51-54 told the printer. Every valid flag is cleared at page start.
struct GraphicsStateCache {
  bool rop_valid = false;
  uint8_t rop3 = 0;  // as given, before 0xF0 is sent as 0xCC
  bool background_valid = false;
  uint8_t background_mode = 0;
  bool brush_valid = false;
  uint16_t brush_kind = 0;
  uint16_t brush_origin_x = 0;
  uint16_t brush_origin_y = 0;
  bool color_valid = false;
  uint16_t color_operation = 0;
  uint16_t color_kind = 0;
  uint16_t color_third = 0;
  uint32_t color1 = 0;
  uint32_t color2 = 0;
  uint32_t color3 = 0;
  uint32_t color_host_icm = 0;
  // The pen of records 51-54.
  bool pen_valid = false;
  int16_t pen_width = 0;
  uint32_t pen_pattern = 0;
  uint8_t pen_unit = 0;
  uint8_t pen_phase = 0;
  uint8_t pen_cap = 0;
  uint8_t pen_join = 0;
  uint32_t pen_miter_limit = 0;
  // The font of the last record 80 or 86: the font's iUniq and glyph-index mode.
  bool font_valid = false;
  uint32_t font_id = 0;
  uint8_t font_glyph_index_mode = 0;
};

// How images are encoded for the current document and device; set by the
// device when it loads its settings.
struct ImageEncoding {
  bool raster_mode = false;  // the 0x04 bit of header byte 3 (EmitImage, EmitImageWhole)
  bool send_whole = false;   // print method 5 or 7, API use or settings record: one reservation
  bool grey = false;         // not a colour machine, or monochrome output: 24-bit images as grey
};

// The writer. It points into itself, so it is neither copied nor moved; a
// zero-filled writer is valid once ResetRecordWriter has run.
struct RecordWriter {
  RecordWriter() = default;
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  HANDLE printer = nullptr;  // the spooler printer handle
  void* owner = nullptr;     // the device record that holds the writer
  struct InnerBlock {
    RecordBlock header;
    uint8_t data[kRecordBlockBytes];
  } first{};
  RecordBlock* head = nullptr;  // always &first.header once reset
  RecordBlock* tail = nullptr;  // the block records are reserved in
  uint64_t pending = 0;         // bytes reserved since the last flush
  RecordSink sink;
  RecordBlockAllocator allocator;
  RecordBlock* kept = nullptr;  // blocks given back, for reuse (linked by next)
  size_t kept_bytes = 0;

  bool write_failed = false;       // latched by a failed or short write
  bool output_suppressed = false;  // first page of a merged job: flushes discard
  uint32_t flush_count = 0;        // flushes that sent (or discarded) records
  // Offset modulo 4, within the page's record bytes, of the tail's data
  // start: an image may leave a block at an odd length, so 4-alignment of a
  // record is a property of the page's byte sequence, not of an address.
  uint8_t tail_phase = 0;
  ImageEncoding image;
  GraphicsStateCache state;
};
static_assert(offsetof(RecordWriter::InnerBlock, data) == sizeof(RecordBlock),
              "the inner block's data area follows its header directly");

// Empties the chain: blocks behind the inner one are given back, the inner
// block becomes head and tail with its whole data area free, pending is 0.
// The write-failure latch, the sink, the allocator and the state cache are
// kept.
void ResetRecordWriter(RecordWriter& writer);

// Empties the chain and frees every block the writer holds, the kept ones
// included (when the device is disabled).
void ReleaseRecordBlocks(RecordWriter& writer);

// Reserves `size` bytes for records and answers their address, or null when
// the write failure is latched, an early flush fails, no block can be had or
// the size is 0 or above 2 GB.
// A reservation that reaches the end of the tail block exactly still opens a
// new block. The bytes are not initialised.
uint8_t* ReserveRecord(RecordWriter& writer, uint32_t size);

// Gives back the unwritten end of the last reservation: the tail's write
// position moves back to `end`, rounded up to the page's next 4-byte
// boundary. An address outside the tail's used bytes is ignored. Pending is
// not reduced.
void TrimLastRecord(RecordWriter& writer, const uint8_t* end);

// Sends the chain as tag-245 blocks, gives back the extra blocks and resets
// the writer; true when nothing was pending or everything was written. With
// the write failure latched nothing is written and the answer is false.
bool FlushRecordBlocks(RecordWriter& writer);

// Sends one tag-245 block per block of the chain, in order; nothing when the
// output is suppressed (answer true). A failed write latches and answers false.
bool WriteRecordBlocks(RecordWriter& writer);

// Writes bytes to the sink; a failed or short write latches the failure.
// With the failure latched nothing is written and the answer is false.
bool SendToSink(RecordWriter& writer, const void* bytes, uint32_t length);

// The start of a record in the chain, to take back a record that could not
// be completed.
struct RecordMark {
  RecordBlock* block = nullptr;
  uint8_t* start = nullptr;
  uint64_t pending = 0;
  uint32_t flush_count = 0;
  uint8_t phase = 0;
};

// Marks the record that the last reservation (`start`, `size` bytes) began.
RecordMark MarkRecord(const RecordWriter& writer, uint8_t* start, uint32_t size);

// Takes the chain back to the marked record's start. When part of the record
// has already been sent, the stream cannot be repaired: the write failure is
// latched and the answer is false (when the output is suppressed nothing was
// sent, so the chain is simply emptied).
bool RollBackRecord(RecordWriter& writer, const RecordMark& mark);

// Clears every valid flag of the graphics-state cache (at page start).
void ResetGraphicsStateCache(RecordWriter& writer);
