/*
 * Provides large memory blocks and a string whose bytes are its own, borrowed or the shared
 * sEmpty. fCapacity tells which: positive for own storage, 0 for sEmpty, kBorrowed for another
 * owner's text. Only own bytes may be written or freed, so text is changed through Own, Assign or
 * Append, which allocate when the bytes are not the string's or the room is too small.
 */
#include "platform/support/String.h"

#include <sys/mman.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

// ---------------------------------------------------------------- BBlock

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kHeader = 64;

} // namespace

BBlock* BBlock::Create(size_t size) {
    // A small block is one allocation, its header first. A large one starts on a huge-page
    // boundary and is advised to take huge pages where it is not yet in memory; the slack
    // before it is never touched.
    bool large = size >= kHugePage;
    size_t slack = large ? kHugePage : 0;
    // Tested by subtraction, as the sum itself could wrap round and ask for a tiny allocation.
    if (size > SIZE_MAX - kHeader - slack)
        return nullptr;
    void* raw = ::malloc(kHeader + slack + size);
    if (!raw)
        return nullptr;
    auto at = reinterpret_cast<uintptr_t>(raw) + kHeader;
    if (large) {
        // Rounds up to the next 2 MiB boundary: 0x7F0050 becomes 0x800000. The slack covers the
        // shift, and the header still fits just before the bytes.
        at = (at + kHugePage - 1) & ~(kHugePage - 1);
        // Only whole huge pages are named, 4 MiB of a 5 MiB block. The result is ignored because
        // the block works without the advice.
        madvise(reinterpret_cast<void*>(at), size & ~(kHugePage - 1), MADV_HUGEPAGE);
    }
    static_assert(sizeof(BBlock) <= kHeader);
    auto* block = new (reinterpret_cast<void*>(at - kHeader)) BBlock;
    block->fBytes = reinterpret_cast<char*>(at);
    block->fSize = size;
    block->fAllocation = raw;
    return block;
}

void BBlock::Delete(BBlock* block) {
    if (!block)
        return;
    // Read before the destructor runs: the object lies inside this memory, and in a large block
    // not at its start, so its own address is not the one to free.
    void* raw = block->fAllocation;
    block->~BBlock();
    ::free(raw);
}

// ---------------------------------------------------------------- BString

char BString::sEmpty[1] = {'\0'};

BString::BString(const char* s, int32 maxLength) {
    SetTo(s, maxLength);
}

// The member initialisers have already made this string empty, so the assignment finds nothing to
// free.
BString::BString(const BString& other) {
    *this = other;
}

BString::BString(BString&& other) noexcept {
    *this = std::move(other);
}

BString& BString::operator=(const BString& other) {
    if (this == &other)
        return *this;
    return Assign(other.fData, static_cast<size_t>(other.fLength));
}

BString& BString::operator=(BString&& other) noexcept {
    if (this == &other)
        return *this;
    // Borrowed bytes stay with their owner: the moved string may outlive it.
    if (!other.HasOwnBytes())
        return Assign(other.fData, static_cast<size_t>(other.fLength));
    Free();
    fData = other.fData;
    fLength = other.fLength;
    fCapacity = other.fCapacity;
    // Without this reset both strings would free the same storage.
    other.fData = sEmpty;
    other.fLength = 0;
    other.fCapacity = 0;
    return *this;
}

char BString::ByteAt(int32 index) const {
    if (index < 0 || index >= fLength)
        return 0;
    return fData[index];
}

// Makes the bytes writable but sets neither fLength nor the closing NUL; Truncate and LockBuffer
// do that afterwards.
char* BString::Own(size_t n, size_t keep) {
    if (HasOwnBytes() && n <= static_cast<size_t>(fCapacity))
        return fData;
    // Grown by half again, so that appending one piece after another stays linear.
    size_t room = std::max(n, HasOwnBytes() ? static_cast<size_t>(fCapacity) + fCapacity / 2 : 0);
    room = std::max<size_t>(room, 15);
    if (room > INT32_MAX - 1)
        room = std::max<size_t>(n, INT32_MAX - 1);
    auto* bytes = static_cast<char*>(::malloc(room + 1));
    if (!bytes)
        throw std::bad_alloc();
    memcpy(bytes, fData, std::min(keep, static_cast<size_t>(fLength)));
    // The old text goes only now: the new one may have been taken from it.
    Free();
    fData = bytes;
    fCapacity = static_cast<int32>(room);
    return bytes;
}

BString& BString::Assign(const char* s, size_t n) {
    if (n == 0) {
        // An empty text keeps own storage for reuse, while a borrowed one is let go. The shared
        // sEmpty is not written to.
        if (!HasOwnBytes()) {
            fData = sEmpty;
            fCapacity = 0;
        } else {
            fData[0] = '\0';
        }
        fLength = 0;
        return *this;
    }
    if (HasOwnBytes() && n <= static_cast<size_t>(fCapacity)) {
        // memmove, since s may be part of this very text.
        memmove(fData, s, n);
    } else {
        // Fresh storage of the exact size; s may lie in the old one, freed only after the copy.
        auto* bytes = static_cast<char*>(::malloc(n + 1));
        if (!bytes)
            throw std::bad_alloc();
        memcpy(bytes, s, n);
        Free();
        fData = bytes;
        fCapacity = static_cast<int32>(n);
    }
    fData[n] = '\0';
    fLength = static_cast<int32>(n);
    return *this;
}

BString& BString::Append(const char* s, size_t n) {
    if (n == 0)
        return *this;
    size_t length = static_cast<size_t>(fLength);
    if (HasOwnBytes() && length + n <= static_cast<size_t>(fCapacity)) {
        memmove(fData + length, s, n);
    } else {
        if (n > static_cast<size_t>(INT32_MAX - 1) - length)
            throw std::length_error("BString");
        // Own storage with all 10 bytes used grows to 15 for one more; a borrowed text gets just
        // the length needed.
        size_t room = std::max(length + n,
                               HasOwnBytes() ? static_cast<size_t>(fCapacity) + fCapacity / 2 : 0);
        room = std::min<size_t>(room, INT32_MAX - 1);
        auto* bytes = static_cast<char*>(::malloc(room + 1));
        if (!bytes)
            throw std::bad_alloc();
        memcpy(bytes, fData, length);
        memcpy(bytes + length, s, n);
        // The old bytes go only now: s may lie in them.
        Free();
        fData = bytes;
        fCapacity = static_cast<int32>(room);
    }
    fLength = static_cast<int32>(length + n);
    fData[fLength] = '\0';
    return *this;
}

BString& BString::SetTo(const char* s) {
    return Assign(s ? s : "", s ? strlen(s) : 0);
}

BString& BString::SetTo(const char* s, int32 maxLength) {
    if (!s || maxLength <= 0)
        return Assign("", 0);
    // strnlen stops at maxLength, so s needs a NUL only if it is shorter.
    return Assign(s, strnlen(s, static_cast<size_t>(maxLength)));
}

BString& BString::Truncate(int32 newLength) {
    if (newLength < 0 || newLength >= fLength)
        return *this;
    // Borrowed text is copied first, or the NUL below would land in its owner's bytes.
    if (!HasOwnBytes())
        Own(static_cast<size_t>(newLength), static_cast<size_t>(newLength));
    fLength = newLength;
    fData[newLength] = '\0';
    return *this;
}

BString& BString::operator<<(const char* s) {
    if (s)
        Append(s, strlen(s));
    return *this;
}

namespace {
// The result points into the caller's buffer and lives no longer. 24 bytes hold the longest int64,
// 20 characters with its sign.
template <typename T> std::string_view decimal(T n, char (&buffer)[24]) {
    auto end = std::to_chars(buffer, buffer + sizeof buffer, n).ptr;
    return std::string_view(buffer, static_cast<size_t>(end - buffer));
}
} // namespace

BString& BString::operator<<(int32 n) {
    char buffer[24];
    std::string_view d = decimal(n, buffer);
    return Append(d.data(), d.size());
}

BString& BString::operator<<(uint32 n) {
    char buffer[24];
    std::string_view d = decimal(n, buffer);
    return Append(d.data(), d.size());
}

BString& BString::operator<<(int64 n) {
    char buffer[24];
    std::string_view d = decimal(n, buffer);
    return Append(d.data(), d.size());
}

char* BString::LockBuffer(int32 maxLength) {
    // The bytes between the old end and maxLength read as NULs until written.
    size_t n = static_cast<size_t>(std::max<int32>(0, maxLength));
    size_t keep = std::min(n, static_cast<size_t>(fLength));
    char* bytes = Own(n, keep);
    // For "abc" and a maxLength of 10 this clears bytes 3 to 10, the last being the closing NUL.
    memset(bytes + keep, 0, n + 1 - keep);
    fLength = static_cast<int32>(n);
    return bytes;
}

// To be called after LockBuffer, which has made the bytes this string's own. A length at or above
// the locked one changes nothing.
BString& BString::UnlockBuffer(int32 length) {
    if (length >= 0 && length < fLength) {
        fLength = length;
        fData[length] = '\0';
    }
    return *this;
}
