// Text with appending of text and decimal numbers.
#pragma once
#include "platform/support/SupportDefs.h"
#include <cstdlib>
#include <string>
#include <string_view>

// Memory for a loaded file and what is made from it: its lines' texts, which strings
// borrow (BString::SetToBorrowed), and records laid out beside them. A large block asks for
// huge pages, so that filling it in a fresh process costs a few page faults, not thousands.
class BBlock {
public:
    // At least size bytes, aligned for any record; nullptr when the memory is not there.
    static BBlock* Create(size_t size);
    static void Delete(BBlock* block);
    char* Bytes() const { return fBytes; }
    size_t Size() const { return fSize; }

    BBlock(const BBlock&) = delete;
    BBlock& operator=(const BBlock&) = delete;

private:
    BBlock() = default;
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
    // A copy owns its bytes, also of a borrowed text; a move takes over own bytes only.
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
    // The length bytes at text and the NUL after them, without copying them: their owner
    // keeps them unchanged for as long as this string holds them (a question set for the
    // questions in its storage). Any change copies the bytes first.
    BString& SetToBorrowed(const char* text, int32 length);
    // SetToBorrowed for a string that holds no bytes of its own (empty as made, or borrowing):
    // what it held is not looked at.
    void BorrowAnew(const char* text, int32 length) {
        fData = const_cast<char*>(text);
        fLength = length;
        fCapacity = kBorrowed;
    }
    BString& operator=(const char* s) { return SetTo(s); }
    // Room for maxLength bytes to be written in place; UnlockBuffer then keeps the first
    // length of them (all when negative).
    char* LockBuffer(int32 maxLength);
    BString& UnlockBuffer(int32 length = -1);
    BString& Truncate(int32 newLength);

    BString& operator<<(const char* s);
    BString& operator<<(const BString& s) {
        return Append(s.fData, static_cast<size_t>(s.fLength));
    }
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
    static constexpr int32 kBorrowed = -1;
    bool HasOwnBytes() const { return fCapacity > 0; }
    void Free() {
        if (fCapacity > 0)
            ::free(fData);
    }

    static char sEmpty[1];
    char* fData = sEmpty; // the text and a NUL: sEmpty, own storage or borrowed
    int32 fLength = 0;
    int32 fCapacity = 0; // bytes of own storage before its NUL; 0 none, kBorrowed borrowed
};

inline BString& BString::SetToBorrowed(const char* text, int32 length) {
    Free();
    fData = const_cast<char*>(text);
    fLength = length;
    fCapacity = kBorrowed;
    return *this;
}
