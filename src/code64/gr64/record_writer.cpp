#include "code64/gr64/record_writer.h"

#include <new>

namespace {

// One reservation may take at most this much; image rows go in pieces of
// about 1 MB, so only a whole-image reservation comes near it.
constexpr uint32_t kLargestReservation = 0x7FFFFFFF;

void* AllocateBlock(RecordWriter& writer, size_t bytes) {
  if (writer.allocator.allocate != nullptr) return writer.allocator.allocate(writer.allocator.context, bytes);
  return GlobalAlloc(GMEM_FIXED, bytes);
}

void FreeBlock(RecordWriter& writer, RecordBlock* block) {
  if (writer.allocator.free != nullptr) {
    writer.allocator.free(writer.allocator.context, block);
  } else if (writer.allocator.allocate == nullptr) {
    GlobalFree(block);
  }
  // A pool without a free function gives its blocks back when it is destroyed.
}

size_t BlockBytes(const RecordBlock* block) {
  return sizeof(RecordBlock) + static_cast<size_t>(block->end - block->data());
}

// A block that leaves the chain is kept for reuse while the kept blocks stay
// within their limit, else freed.
void GiveBackBlock(RecordWriter& writer, RecordBlock* block) {
  const size_t bytes = BlockBytes(block);
  if (writer.kept_bytes + bytes <= kKeptBlockBytes) {
    block->next = writer.kept;
    writer.kept = block;
    writer.kept_bytes += bytes;
  } else {
    FreeBlock(writer, block);
  }
}

// A kept block of exactly `bytes`, or a new one; null when none can be had.
void* TakeBlock(RecordWriter& writer, size_t bytes) {
  for (RecordBlock** link = &writer.kept; *link != nullptr; link = &(*link)->next) {
    RecordBlock* block = *link;
    if (BlockBytes(block) == bytes) {
      *link = block->next;
      writer.kept_bytes -= bytes;
      return block;
    }
  }
  return AllocateBlock(writer, bytes);
}

// Gives back every block behind `block`, which becomes the end of the chain.
void GiveBackBlocksBehind(RecordWriter& writer, RecordBlock* block) {
  RecordBlock* next = block->next;
  block->next = nullptr;
  while (next != nullptr) {
    RecordBlock* after = next->next;
    GiveBackBlock(writer, next);
    next = after;
  }
}

size_t UsedBytes(const RecordBlock* block) {
  return static_cast<size_t>(block->write_position - block->data());
}

}  // namespace

void ResetRecordWriter(RecordWriter& writer) {
  RecordBlock* inner = &writer.first.header;
  if (writer.head != nullptr) GiveBackBlocksBehind(writer, inner);
  inner->next = nullptr;
  inner->write_position = writer.first.data;
  inner->end = writer.first.data + kRecordBlockBytes;
  writer.head = inner;
  writer.tail = inner;
  writer.pending = 0;
  writer.tail_phase = 0;
}

void ReleaseRecordBlocks(RecordWriter& writer) {
  ResetRecordWriter(writer);
  while (writer.kept != nullptr) {
    RecordBlock* next = writer.kept->next;
    FreeBlock(writer, writer.kept);
    writer.kept = next;
  }
  writer.kept_bytes = 0;
}

uint8_t* ReserveRecord(RecordWriter& writer, uint32_t size) {
  if (writer.write_failed || size == 0 || size > kLargestReservation) return nullptr;
  if (writer.head == nullptr) ResetRecordWriter(writer);

  RecordBlock* tail = writer.tail;
  if (static_cast<size_t>(tail->end - tail->write_position) <= size) {
    if (writer.pending > kEarlyFlushThreshold) {
      if (!FlushRecordBlocks(writer)) return nullptr;
      tail = writer.tail;
    }
    const size_t data_bytes = (static_cast<size_t>(size) - 1) / kRecordBlockBytes * kRecordBlockBytes + kRecordBlockBytes;
    void* memory = TakeBlock(writer, sizeof(RecordBlock) + data_bytes);
    if (memory == nullptr) return nullptr;
    auto* block = new (memory) RecordBlock{nullptr, nullptr, nullptr};
    block->write_position = block->data();
    block->end = block->data() + data_bytes;
    // The rest of the old tail stays empty; the new block continues the
    // page's byte sequence where the old one stopped.
    writer.tail_phase = static_cast<uint8_t>((writer.tail_phase + UsedBytes(tail)) & 3);
    tail->next = block;
    writer.tail = block;
    tail = block;
  }
  uint8_t* at = tail->write_position;
  tail->write_position += size;
  writer.pending += size;
  return at;
}

void TrimLastRecord(RecordWriter& writer, const uint8_t* end) {
  RecordBlock* tail = writer.tail;
  if (tail == nullptr) return;
  const auto data = reinterpret_cast<uintptr_t>(tail->data());
  const auto used_end = reinterpret_cast<uintptr_t>(tail->write_position);
  const auto target = reinterpret_cast<uintptr_t>(end);
  if (target < data || target > used_end) return;
  const size_t offset = (target - data) + writer.tail_phase;
  size_t kept = ((offset + 3) & ~size_t{3}) - writer.tail_phase;
  if (kept > used_end - data) kept = used_end - data;
  tail->write_position = tail->data() + kept;
}

bool SendToSink(RecordWriter& writer, const void* bytes, uint32_t length) {
  if (writer.write_failed) return false;
  if (writer.sink.write == nullptr) return true;
  uint32_t written = 0;
  if (!writer.sink.write(writer.sink.context, static_cast<const uint8_t*>(bytes), length, &written) ||
      written < length) {
    writer.write_failed = true;
    return false;
  }
  return true;
}

bool WriteRecordBlocks(RecordWriter& writer) {
  if (writer.output_suppressed) return true;
  if (writer.write_failed) return false;
  for (RecordBlock* block = writer.head; block != nullptr; block = block->next) {
    const auto length = static_cast<uint32_t>(UsedBytes(block));
    uint8_t header[kBlockHeaderBytes];
    EncodeBlockHeader(header, kPageRecordsTag, length);
    if (!SendToSink(writer, header, kBlockHeaderBytes)) return false;
    if (length != 0 && !SendToSink(writer, block->data(), length)) return false;
  }
  return true;
}

bool FlushRecordBlocks(RecordWriter& writer) {
  if (writer.head == nullptr) ResetRecordWriter(writer);
  if (writer.write_failed) {
    ResetRecordWriter(writer);
    return false;
  }
  if (writer.pending == 0) return true;
  const bool written = WriteRecordBlocks(writer);
  ++writer.flush_count;
  ResetRecordWriter(writer);
  return written;
}

RecordMark MarkRecord(const RecordWriter& writer, uint8_t* start, uint32_t size) {
  RecordMark mark;
  mark.block = writer.tail;
  mark.start = start;
  mark.pending = writer.pending - size;
  mark.flush_count = writer.flush_count;
  mark.phase = writer.tail_phase;
  return mark;
}

bool RollBackRecord(RecordWriter& writer, const RecordMark& mark) {
  if (mark.flush_count != writer.flush_count) {
    if (writer.output_suppressed) {
      ResetRecordWriter(writer);
      return true;
    }
    // The record's beginning is already in the job stream: the printer would
    // take whatever follows as the rest of it.
    writer.write_failed = true;
    return false;
  }
  GiveBackBlocksBehind(writer, mark.block);
  mark.block->write_position = mark.start;
  writer.tail = mark.block;
  writer.pending = mark.pending;
  writer.tail_phase = mark.phase;
  return true;
}

void ResetGraphicsStateCache(RecordWriter& writer) { writer.state = GraphicsStateCache{}; }
