// The buffers of the font lists that a context's working DEVMODE refers to
// (the substitution table and the two device-font lists). The DEVMODE's
// 4-byte list fields hold an id from this store, never an address: an id
// resolves only while a reference to it is held, and only for the context
// that owns it, so a stale or foreign id reads as "no list" instead of
// reaching freed memory.
//
// Every holder of an id (the working DEVMODE, each DEVMODE history entry,
// the original-values copy) owns one reference; the buffer is freed with the
// last one. A list buffer is never changed once it is in the store: a new
// table is a new buffer with a new id.
#pragma once

#include <cstdint>

using FontListId = uint32_t;
inline constexpr FontListId kNoFontList = 0;

// Takes ownership of `buffer`, a block of the process heap, and answers a
// new id with one reference held by `owner`; the list's size is the block's
// size. A null buffer, or a block the heap does not know, answers 0 and is
// left alone; when the bookkeeping refuses a known block it is freed and 0
// is answered.
FontListId AdoptFontList(const void* owner, void* buffer);

// Copies `bytes` bytes into a new block of the process heap and adopts it;
// 0 when memory runs out.
FontListId CreateFontList(const void* owner, const void* data, uint32_t bytes);

// Takes one more reference; false for id 0, an unknown id or another
// owner's id.
bool AddFontListRef(const void* owner, FontListId id);

// Drops one reference and frees the buffer with the last; false (and
// nothing changes) for id 0, an unknown id or another owner's id.
bool ReleaseFontList(const void* owner, FontListId id);

// The list's bytes and their number, or null (and 0) when the id does not
// resolve for the owner. The address stays valid while the caller's
// reference is held.
const uint8_t* GetFontListData(const void* owner, FontListId id, uint32_t* bytes);

// References held on the id; 0 when it does not resolve for the owner.
int32_t GetFontListRefCount(const void* owner, FontListId id);

// Number of live lists of an owner (all owners for null); for leak checks.
int32_t CountFontLists(const void* owner);
