// Line-oriented reading and writing on the layer's file.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/StorageKit.h"
#include "platform/SupportKit.h"

class TTOBFile : public BFile {
public:
    TTOBFile();
    TTOBFile(const BFile& file);
    TTOBFile(const BDirectory* dir, const char* path, uint32 openMode);
    TTOBFile(const char* path, uint32 openMode);
    TTOBFile(const BEntry* entry, uint32 openMode);
    TTOBFile(const entry_ref* ref, uint32 openMode);
    ~TTOBFile() override;

    virtual bool Eof();
    // Up to size - 1 bytes of the next line, NUL-terminated; the line feed is consumed but
    // not kept, and a longer line leaves its rest for the next call.
    virtual long ReadLine(char* buffer, long size);
    virtual long ReadValidLine(char* buffer, long size);
    virtual long WriteLine(const char* text);

    // How the lines of a form end, for the line reader.
    struct LineForm {
        char end = '\n';           // the byte that ends a line
        char nul = '\0';           // the byte that ends a line's text (scrambled with the rest)
        bool passOverRest = false; // a line too long for the buffer: its rest is skipped,
                                   // else it is read as the next line
    };
    struct LineRead {
        // The line's bytes without its end: in the file's read-ahead bytes (valid until the
        // next read) when the line lies wholly there, else copied into the buffer.
        std::string_view bytes;
        size_t text = 0;    // bytes before the first `nul` byte
        bool ended = false; // the line's end byte was reached and consumed
        bool atEnd = false; // nothing was left to read
    };
    // The line reader behind ReadLine: scans the file's read-ahead bytes in place and keeps
    // Position() exactly behind what it consumed, for every later reader of the object.
    LineRead NextLine(const LineForm& form, char* buffer, long size);
    // What ReadValidLine returns: not empty, neither first nor second byte a '/'.
    static bool IsValidLine(std::string_view text) {
        return !text.empty() && text[0] != '/' && !(text.size() > 1 && text[1] == '/');
    }

    // A line of the block ReadLines fills, as it hands it on.
    struct BlockLine {
        const char* text; // the line's text: its bytes up to the first NUL
        size_t length;
        bool inPlace; // text[length] is a NUL in the block, so the text may be borrowed
        bool ended;   // the line's end byte was reached (else the file ended first)
    };
    // IsValidLine for a block's line: a text of one byte is followed by its NUL, and one not
    // in place is a whole piece, so its second byte may be read without asking its length.
    static bool IsValidLine(const BlockLine& line) {
        return line.length != 0 && line.text[0] != '/' && line.text[1] != '/';
    }
    // A block for the rest of the file: *want bytes, and room for the NULs ReadLines puts
    // after them. nullptr when the memory is not there.
    BBlock* NewRestBlock(size_t* want);
    // The rest of the file, at most `want` bytes, into block (from NewRestBlock), cut into
    // lines as NextLine cuts them with room for `room` bytes (a longer line is split, or cut
    // and its rest passed over), each handed to onLine in order. Read a piece at a time,
    // each piece scanned while it is still in the cache: each line's end byte becomes a NUL
    // in place, and a scrambled form (its end byte a masked line feed, its NUL a masked NUL)
    // is unmasked in place in the same pass. Returns the bytes read, which NULs follow;
    // Position() then lies just behind them.
    template <typename OnLine>
    size_t ReadLines(BBlock* block, size_t want, const LineForm& form, size_t room,
                     OnLine&& onLine);

private:
    LineRead NextLineAside(const LineForm& form, char* buffer, long size);
    LineRead NextLineAcross(const LineForm& form, char* buffer, size_t room);
};

namespace tobfile_detail {

// Bit i of *ends and *nuls: byte i of the 64 at p is a line feed or a NUL, after unmasking
// (written back) when Masked.
template <bool Masked>
[[gnu::always_inline]] inline void group_bits(char* p, char mask, uint64* ends, uint64* nuls) {
#if defined(__SSE2__)
    auto* at = reinterpret_cast<__m128i*>(p);
    __m128i v0 = _mm_loadu_si128(at), v1 = _mm_loadu_si128(at + 1);
    __m128i v2 = _mm_loadu_si128(at + 2), v3 = _mm_loadu_si128(at + 3);
    if constexpr (Masked) {
        const __m128i vmask = _mm_set1_epi8(mask);
        v0 = _mm_xor_si128(v0, vmask);
        v1 = _mm_xor_si128(v1, vmask);
        v2 = _mm_xor_si128(v2, vmask);
        v3 = _mm_xor_si128(v3, vmask);
        _mm_storeu_si128(at, v0);
        _mm_storeu_si128(at + 1, v1);
        _mm_storeu_si128(at + 2, v2);
        _mm_storeu_si128(at + 3, v3);
    }
    const __m128i vend = _mm_set1_epi8('\n');
    const __m128i vzero = _mm_setzero_si128();
    auto bits = [&](__m128i c) {
        return static_cast<uint64>(static_cast<uint32>(_mm_movemask_epi8(_mm_cmpeq_epi8(v0, c)))) |
               static_cast<uint64>(static_cast<uint32>(_mm_movemask_epi8(_mm_cmpeq_epi8(v1, c))))
                   << 16 |
               static_cast<uint64>(static_cast<uint32>(_mm_movemask_epi8(_mm_cmpeq_epi8(v2, c))))
                   << 32 |
               static_cast<uint64>(static_cast<uint32>(_mm_movemask_epi8(_mm_cmpeq_epi8(v3, c))))
                   << 48;
    };
    *ends = bits(vend);
    *nuls = bits(vzero);
#else
    uint64 e = 0, z = 0;
    for (int i = 0; i < 64; ++i) {
        if constexpr (Masked)
            p[i] = static_cast<char>(p[i] ^ mask);
        e |= static_cast<uint64>(p[i] == '\n') << i;
        z |= static_cast<uint64>(p[i] == '\0') << i;
    }
    *ends = e;
    *nuls = z;
#endif
}

// A line longer than room: split into pieces of room bytes, or cut and its rest passed
// over, as NextLine reads it. Its end byte, when there is one, is already a NUL.
template <typename OnLine>
[[gnu::noinline]] void hand_on_long(char* p, size_t start, size_t end, size_t nul, bool ended,
                                    const TTOBFile::LineForm& form, size_t room, OnLine& onLine) {
    using Line = TTOBFile::BlockLine;
    if (form.passOverRest) {
        p[start + room] = '\0';
        onLine(Line{p + start, std::min(nul - start, room), true, ended});
        return;
    }
    // Pieces of room bytes, none of them ended, then what is left with the line's end.
    size_t at = start;
    for (; end - at >= room; at += room) {
        const void* z = memchr(p + at, '\0', room);
        size_t text = z ? static_cast<size_t>(static_cast<const char*>(z) - (p + at)) : room;
        onLine(Line{p + at, text, z != nullptr, false});
    }
    if (at < end || ended) {
        const void* z = memchr(p + at, '\0', end - at);
        size_t text = z ? static_cast<size_t>(static_cast<const char*>(z) - (p + at)) : end - at;
        onLine(Line{p + at, text, true, ended});
    }
}

// The line [start, end) whose first NUL is at `nul` (end when none), whole when it is
// shorter than `whole` bytes.
template <typename OnLine>
[[gnu::always_inline]] inline void hand_on(char* p, size_t start, size_t end, size_t nul,
                                           bool ended, size_t whole, const TTOBFile::LineForm& form,
                                           size_t room, OnLine& onLine) {
    if (end - start < whole)
        onLine(TTOBFile::BlockLine{p + start, nul - start, true, ended});
    else
        hand_on_long(p, start, end, nul, ended, form, room, onLine);
}

// Hands on the lines of a block as its bytes come in, 64 at a time.
template <bool Masked, typename OnLine> struct LineScanner {
    char* p;
    const TTOBFile::LineForm& form;
    size_t room;
    OnLine& onLine;
    // The longest line handed on whole: one of exactly room bytes is whole in the dedicated
    // form, and in the text form the line reader gives it as a piece and an empty line.
    size_t whole = form.passOverRest ? room + 1 : room;
    size_t base = 0;       // the next group
    size_t start = 0;      // of the line under way
    size_t nul = SIZE_MAX; // its first NUL, once met in an earlier group

    // The groups of 64 bytes that lie wholly below `upto`.
    void Groups(size_t upto) {
        for (; base + 64 <= upto; base += 64)
            Group<Masked>(~uint64(0));
    }

    // The rest of n bytes, NULs after them, and the last line when no end byte ends it.
    void End(size_t n) {
        Groups(n);
        if (base < n)
            Group<Masked>((uint64(1) << (n - base)) - 1);
        p[n] = '\0';
        if (start < n)
            hand_on(p, start, n, nul == SIZE_MAX ? n : nul, false, whole, form, room, onLine);
    }

    // The group at base, of which the bytes in `keep` are the file's.
    template <bool Unmask> [[gnu::always_inline]] void Group(uint64 keep) {
        uint64 ends, nuls;
        group_bits<Unmask>(p + base, static_cast<char>(form.end ^ '\n'), &ends, &nuls);
        ends &= keep;
        nuls &= keep;
        if (nuls != 0 || nul != SIZE_MAX) {
            GroupWithNuls(ends, nuls);
            return;
        }
        // No NUL in these lines, as in nearly every group. (Locals: a byte stored through p
        // might be any member, for all the compiler knows.)
        char* const bytes = p;
        const size_t at = base, most = whole;
        OnLine& f = onLine;
        size_t from = start;
        for (; ends; ends &= ends - 1) {
            size_t end = at + static_cast<size_t>(__builtin_ctzll(ends));
            bytes[end] = '\0';
            if (end - from < most)
                f(TTOBFile::BlockLine{bytes + from, end - from, true, true});
            else
                hand_on_long(bytes, from, end, end, true, form, room, f);
            from = end + 1;
        }
        start = from;
    }

    [[gnu::noinline]] void GroupWithNuls(uint64 ends, uint64 nuls) {
        for (; ends; ends &= ends - 1) {
            size_t end = base + static_cast<size_t>(__builtin_ctzll(ends));
            size_t first = nul;
            if (first == SIZE_MAX) {
                uint64 before = nuls & ((uint64(1) << (end - base)) - 1);
                first = before ? base + static_cast<size_t>(__builtin_ctzll(before)) : end;
            }
            p[end] = '\0';
            hand_on(p, start, end, first, true, whole, form, room, onLine);
            start = end + 1;
            nul = SIZE_MAX;
            // NULs up to this end belong to lines already handed on.
            nuls &= ~((uint64(2) << (end - base)) - 1);
        }
        if (nul == SIZE_MAX && nuls)
            nul = base + static_cast<size_t>(__builtin_ctzll(nuls));
    }
};

// Small enough that a piece is still in the cache when it is scanned.
constexpr size_t kPiece = 128 * 1024;

template <bool Masked, typename OnLine>
size_t read_lines(TTOBFile& file, char* p, size_t want, const TTOBFile::LineForm& form, size_t room,
                  OnLine& onLine) {
    LineScanner<Masked, OnLine> scanner{p, form, room, onLine};
    size_t n = 0;
    while (n < want) {
        ssize_t got = file.Read(p + n, std::min(kPiece, want - n));
        if (got <= 0)
            break;
        n += static_cast<size_t>(got);
        scanner.Groups(n);
    }
    // The last group is scanned whole: what lies beyond the bytes read must be NULs.
    memset(p + n, 0, ((n + 63) & ~size_t(63)) + 1 - n);
    scanner.End(n);
    return n;
}

} // namespace tobfile_detail

template <typename OnLine>
size_t TTOBFile::ReadLines(BBlock* block, size_t want, const LineForm& form, size_t room,
                           OnLine&& onLine) {
    if (form.end != '\n')
        return tobfile_detail::read_lines<true>(*this, block->Bytes(), want, form, room, onLine);
    return tobfile_detail::read_lines<false>(*this, block->Bytes(), want, form, room, onLine);
}
