// Text with appending of text and decimal numbers.
#pragma once
#include <atomic>
#include <cstdlib>
#include <string>
#include <string_view>
#include "platform/support/SupportDefs.h"

// A block of bytes kept by its holders and freed when the last one lets go: a loaded file
// whose lines many strings borrow (BString::SetToBorrowed), or records laid out in it.
// Large blocks ask for huge pages, so that filling one in a fresh process costs a few page
// faults instead of thousands.
class BSharedBytes {
public:
    // A block of at least size bytes, aligned for any record, with one holder: the caller.
    // nullptr when the memory is not there.
    static BSharedBytes* Create(size_t size);
    char* Bytes() const { return fBytes; }
    size_t Size() const { return fSize; }
    // Holders are counted across threads; a loader takes many holds at once.
    void Acquire(int64 holders = 1) { fHolders.fetch_add(holders, std::memory_order_relaxed); }
    void Release(int64 holders = 1);

    BSharedBytes(const BSharedBytes&) = delete;
    BSharedBytes& operator=(const BSharedBytes&) = delete;

private:
    BSharedBytes() = default;
    ~BSharedBytes() = default;
    std::atomic<int64> fHolders{1};
    char* fBytes = nullptr;
    size_t fSize = 0;
    void* fAllocation = nullptr;
};

class BString {
public:
    BString() = default;
    BString(const char* s) { SetTo(s); }
    BString(const char* s, int32 maxLength);
    BString(const std::string& s) { Assign(s.data(), s.size()); }
    // A borrowed text is shared, one more holder of its block; any other is copied.
    BString(const BString& other);
    BString(BString&& other) noexcept;
    BString& operator=(const BString& other);
    BString& operator=(BString&& other) noexcept;
    ~BString() { Free(); }

    const char* String() const { return fData; }
    int32 Length() const { return fLength; }
    char ByteAt(int32 index) const;
    char operator[](int32 index) const { return ByteAt(index); }

    BString& SetTo(const char* s);
    BString& SetTo(const char* s, int32 maxLength);
    // Exactly n bytes, NULs and all: for callers that already know where their text ends.
    BString& SetToBytes(const char* s, size_t n) { return Assign(s, n); }
    // The length bytes at text, which lie in block and are followed there by a NUL, without
    // copying them: the string takes over one of the caller's holds on the block. Any
    // change copies the bytes first.
    BString& SetToBorrowed(BSharedBytes* block, const char* text, int32 length);
    BString& operator=(const char* s) { return SetTo(s); }
    // Room for maxLength bytes to be written in place; UnlockBuffer then keeps the first
    // length of them (all when negative).
    char* LockBuffer(int32 maxLength);
    BString& UnlockBuffer(int32 length = -1);
    BString& Truncate(int32 newLength);

    BString& operator<<(const char* s);
    BString& operator<<(const BString& s) { return Append(s.fData, static_cast<size_t>(s.fLength)); }
    BString& operator<<(char c) { return Append(&c, 1); }
    BString& operator<<(int32 n);
    BString& operator<<(uint32 n);
    BString& operator<<(int64 n);
    BString& operator+=(const char* s) { return *this << s; }
    BString& operator+=(const BString& s) { return *this << s; }

    bool operator==(const BString& o) const { return Std() == o.Std(); }
    bool operator==(const char* s) const { return Std() == std::string_view(s ? s : ""); }
    bool operator!=(const BString& o) const { return !(*this == o); }

    std::string_view Std() const { return std::string_view(fData, static_cast<size_t>(fLength)); }

private:
    BString& Assign(const char* s, size_t n);
    BString& Append(const char* s, size_t n);
    // Own storage for at least n bytes and a NUL, keeping the first `keep` bytes.
    char* Own(size_t n, size_t keep);
    void Free()
    {
        if (fBlock)
            fBlock->Release();
        else if (fCapacity)
            ::free(fData);
    }

    static char sEmpty[1];
    char* fData = sEmpty;           // the text and a NUL: sEmpty, own storage or borrowed
    int32 fLength = 0;
    int32 fCapacity = 0;            // bytes of own storage before its NUL; 0 when none
    BSharedBytes* fBlock = nullptr;  // the block a borrowed text lies in
};

inline BString& BString::SetToBorrowed(BSharedBytes* block, const char* text, int32 length)
{
    Free();
    fData = const_cast<char*>(text);
    fLength = length;
    fCapacity = 0;
    fBlock = block;
    return *this;
}
