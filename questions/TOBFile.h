// Line-oriented reading and writing on the layer's file.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/StorageKit.h"
#include "platform/SupportKit.h"
#include "platform/storage/FileMap.h"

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
    // IsValidLine for a block's line. The second byte is read only when the line has one: a
    // one-byte line's second byte is the NUL just stored, and reading it back stalls.
    static bool IsValidLine(const BlockLine& line) {
        return line.length != 0 && line.text[0] != '/' && (line.length == 1 || line.text[1] != '/');
    }
    // A block for the rest of the file: *want bytes, and room for the NULs ReadLines puts
    // after them. nullptr when the memory is not there.
    BBlock* NewRestBlock(size_t* want);
    // The rest of the file, at most `want` bytes, into block (from NewRestBlock), cut into
    // lines as NextLine cuts them with room for `room` bytes (a longer line is split, or cut
    // and its rest passed over), each handed to onLine in order. The bytes are copied from
    // a mapping of the file (read, where it cannot be mapped) a piece at a time, a large
    // mapping's on a second thread ahead of the cutting; in the same pass each line's end
    // byte becomes a NUL and a scrambled form (its end byte a masked line feed, its NUL a
    // masked NUL) is unmasked. A file cut short meanwhile ends where it was cut. Returns the bytes
    // taken, which NULs follow; Position() then lies just behind them.
    template <typename OnLine>
    size_t ReadLines(BBlock* block, size_t want, const LineForm& form, size_t room,
                     OnLine&& onLine);

private:
    LineRead NextLineAside(const LineForm& form, char* buffer, long size);
    LineRead NextLineAcross(const LineForm& form, char* buffer, size_t room);
};

namespace tobfile_detail {

// Bit i of *ends and *nuls: byte i of the 64 at `from` is a line feed or a NUL, after
// unmasking when Masked. The 64 bytes go to `to` (which may be `from`) unmasked and with
// their line feeds turned into NULs, so the lines' texts end in place there.
template <bool Masked>
[[gnu::always_inline]] inline void group_bits(const char* from, char* to, char mask, uint64* ends,
                                              uint64* nuls) {
#if defined(__SSE2__)
    auto* in = reinterpret_cast<const __m128i*>(from);
    auto* out = reinterpret_cast<__m128i*>(to);
    __m128i v[4], zero[4];
    uint64 e = 0;
    for (int k = 0; k < 4; ++k) {
        v[k] = _mm_loadu_si128(in + k);
        if constexpr (Masked)
            v[k] = _mm_xor_si128(v[k], _mm_set1_epi8(mask));
        __m128i isEnd = _mm_cmpeq_epi8(v[k], _mm_set1_epi8('\n'));
        e |= static_cast<uint64>(static_cast<uint32>(_mm_movemask_epi8(isEnd))) << (16 * k);
        zero[k] = _mm_cmpeq_epi8(v[k], _mm_setzero_si128());
        _mm_storeu_si128(out + k, _mm_andnot_si128(isEnd, v[k]));
    }
    // NULs are rare: one test for the group, their bits only when there are some.
    uint64 z = 0;
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(zero[0], zero[1]),
                                       _mm_or_si128(zero[2], zero[3])))) [[unlikely]]
        for (int k = 0; k < 4; ++k)
            z |= static_cast<uint64>(static_cast<uint32>(_mm_movemask_epi8(zero[k]))) << (16 * k);
    *ends = e;
    *nuls = z;
#else
    uint64 e = 0, z = 0;
    for (int i = 0; i < 64; ++i) {
        char c = Masked ? static_cast<char>(from[i] ^ mask) : from[i];
        e |= static_cast<uint64>(c == '\n') << i;
        z |= static_cast<uint64>(c == '\0') << i;
        to[i] = c == '\n' ? '\0' : c;
    }
    *ends = e;
    *nuls = z;
#endif
}

// group_bits for `groups` groups in a row, 32 bytes at a time where the processor can.
#if defined(__x86_64__)
template <bool Masked>
[[gnu::target("avx2")]] void group_bits_wide(const char* from, char* to, size_t groups, char mask,
                                             uint64* ends, uint64* nuls) {
    for (size_t g = 0; g < groups; ++g, from += 64, to += 64) {
        auto* in = reinterpret_cast<const __m256i*>(from);
        auto* out = reinterpret_cast<__m256i*>(to);
        __m256i lo = _mm256_loadu_si256(in), hi = _mm256_loadu_si256(in + 1);
        if constexpr (Masked) {
            lo = _mm256_xor_si256(lo, _mm256_set1_epi8(mask));
            hi = _mm256_xor_si256(hi, _mm256_set1_epi8(mask));
        }
        __m256i endLo = _mm256_cmpeq_epi8(lo, _mm256_set1_epi8('\n'));
        __m256i endHi = _mm256_cmpeq_epi8(hi, _mm256_set1_epi8('\n'));
        ends[g] = static_cast<uint64>(static_cast<uint32>(_mm256_movemask_epi8(endLo))) |
                  static_cast<uint64>(static_cast<uint32>(_mm256_movemask_epi8(endHi))) << 32;
        _mm256_storeu_si256(out, _mm256_andnot_si256(endLo, lo));
        _mm256_storeu_si256(out + 1, _mm256_andnot_si256(endHi, hi));
        __m256i zLo = _mm256_cmpeq_epi8(lo, _mm256_setzero_si256());
        __m256i zHi = _mm256_cmpeq_epi8(hi, _mm256_setzero_si256());
        nuls[g] = 0;
        if (_mm256_movemask_epi8(_mm256_or_si256(zLo, zHi))) [[unlikely]]
            nuls[g] = static_cast<uint64>(static_cast<uint32>(_mm256_movemask_epi8(zLo))) |
                      static_cast<uint64>(static_cast<uint32>(_mm256_movemask_epi8(zHi))) << 32;
    }
}
#endif

template <bool Masked>
inline void group_bits_run(const char* from, char* to, size_t groups, char mask, uint64* ends,
                           uint64* nuls) {
#if defined(__x86_64__)
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide) {
        group_bits_wide<Masked>(from, to, groups, mask, ends, nuls);
        return;
    }
#endif
    for (size_t g = 0; g < groups; ++g)
        group_bits<Masked>(from + 64 * g, to + 64 * g, mask, ends + g, nuls + g);
}

// A line longer than room: split into pieces of room bytes, or cut and its rest passed
// over, as NextLine reads it. Its end byte, when there is one, is already a NUL.
template <typename OnLine>
[[gnu::always_inline]] inline void hand_on_long(char* p, size_t start, size_t end, size_t nul,
                                                bool ended, const TTOBFile::LineForm& form,
                                                size_t room, OnLine& onLine) {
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

// Bytes taken at a time: their bits fit in the first-level cache, their bytes in the
// second, so the line handler finds both there.
constexpr size_t kPiece = 64 * 1024;

// The lines of a piece, from its groups' bits. Everything is inlined into one loop whose
// state stays in registers: a call that saw the state's address would make every store
// into the bytes reload it.
template <typename OnLine> struct LineCutter {
    char* p;
    const TTOBFile::LineForm& form;
    size_t room;
    OnLine& onLine;
    // The longest line handed on whole: one of exactly room bytes is whole in the dedicated
    // form, and in the text form the line reader gives it as a piece and an empty line.
    size_t whole;
    size_t start = 0;      // of the line under way
    size_t nul = SIZE_MAX; // its first NUL, once met in an earlier group

    [[gnu::always_inline]] void HandOn(size_t from, size_t end, size_t first, bool ended) {
        if (end - from < whole) [[likely]]
            onLine(TTOBFile::BlockLine{p + from, first - from, true, ended});
        else
            hand_on_long(p, from, end, first, ended, form, room, onLine);
    }

    // The groups from `base` on whose bits are given; only the bits below `n` count.
    [[gnu::always_inline]] void Cut(size_t base, size_t groups, const uint64* ends,
                                    const uint64* nuls, size_t n) {
        size_t from = start, firstNul = nul;
        for (size_t g = 0; g < groups; ++g, base += 64) {
            // The bytes a little ahead, whose first ones the handler reads: where another
            // core made them (PiecesAhead), they would otherwise come a line at a time.
            __builtin_prefetch(p + base + 2048);
            uint64 e = ends[g], z = nuls[g];
            if (n - base < 64) {
                uint64 keep = (uint64(1) << (n - base)) - 1;
                e &= keep;
                z &= keep;
            }
            if (z == 0 && firstNul == SIZE_MAX) [[likely]] {
                for (; e; e &= e - 1) {
                    size_t end = base + static_cast<size_t>(__builtin_ctzll(e));
                    HandOn(from, end, end, true);
                    from = end + 1;
                }
                continue;
            }
            for (; e; e &= e - 1) {
                size_t end = base + static_cast<size_t>(__builtin_ctzll(e));
                size_t first = firstNul;
                if (first == SIZE_MAX) {
                    uint64 before = z & ((uint64(1) << (end - base)) - 1);
                    first = before ? base + static_cast<size_t>(__builtin_ctzll(before)) : end;
                }
                HandOn(from, end, first, true);
                from = end + 1;
                firstNul = SIZE_MAX;
                // NULs up to this end belong to lines already handed on.
                z &= ~((uint64(2) << (end - base)) - 1);
            }
            if (firstNul == SIZE_MAX && z)
                firstNul = base + static_cast<size_t>(__builtin_ctzll(z));
        }
        start = from;
        nul = firstNul;
    }

    // The last line, when no end byte ends it; n bytes in all, a NUL after them.
    [[gnu::always_inline]] void End(size_t n) {
        p[n] = '\0';
        if (start < n)
            HandOn(start, n, nul == SIZE_MAX ? n : nul, false);
    }
};

// The bits of the piece of k bytes at `off` of the mapping, its bytes copied to p + off;
// false when the file turned out to be cut short within it.
template <bool Masked>
inline bool make_piece(const BFileMap& map, char* p, size_t off, size_t k, char mask, uint64* ends,
                       uint64* nuls) {
    size_t full = k / 64, groups = (k + 63) / 64;
    char* to = p + off;
    return map.Guarded(off, k, [ends, nuls, to, full, groups, k, mask](const char* from, size_t) {
        group_bits_run<Masked>(from, to, full, mask, ends, nuls);
        if (full < groups) {
            // The last bytes, NULs after them: the mapping may end with them.
            char* tail = to + 64 * full;
            memcpy(tail, from + 64 * full, k - 64 * full);
            memset(tail + (k - 64 * full), 0, 64 - (k - 64 * full));
            group_bits<Masked>(tail, tail, mask, ends + full, nuls + full);
        }
    });
}

// Makes the pieces' bits of a large mapping on a thread of its own, a few pieces ahead of
// the cutter, which then has only the lines to cut: the copy overlaps the cutting.
class PiecesAhead {
public:
    struct Bits {
        uint64 ends[kPiece / 64];
        uint64 nuls[kPiece / 64];
    };
    // Mappings smaller than this are not worth a thread.
    static constexpr size_t kFrom = 8 * kPiece;

    PiecesAhead();
    ~PiecesAhead(); // stops the thread, also when the cutter left early
    PiecesAhead(const PiecesAhead&) = delete;
    PiecesAhead& operator=(const PiecesAhead&) = delete;
    // Starts on the `want` bytes of map, copied to p; false when no thread could be had.
    bool Start(const BFileMap& map, char* p, size_t want, char mask, bool masked);
    // Piece k's bits once they are made; nullptr when the file was cut short within it.
    const Bits* Take(size_t k);
    // The cutter is done with piece k's bits.
    void Done(size_t k);

private:
    struct Worker;
    std::unique_ptr<Worker> fWorker;
};

template <bool Masked, typename OnLine>
[[gnu::always_inline]] inline size_t read_lines(TTOBFile& file, char* p, size_t want,
                                                const TTOBFile::LineForm& form, size_t room,
                                                OnLine& onLine) {
    const char mask = static_cast<char>(form.end ^ '\n');
    // The handler's state in a copy of our own, whose address nothing outside sees, so
    // that it stays in registers; handed back at the end.
    OnLine handler = onLine;
    LineCutter<OnLine> cutter{p, form, room, handler, form.passOverRest ? room + 1 : room};
    const off_t at = file.Position();
    size_t n = 0;
    BFileMap map;
    if (want > 0 && map.SetTo(file, at, want) == B_OK) {
        // From the mapping: the bytes are read once, where the page cache holds them.
        n = want;
        const size_t pieces = (want + kPiece - 1) / kPiece;
        auto groups = [want](size_t off) { return (std::min(kPiece, want - off) + 63) / 64; };
        PiecesAhead ahead;
        if (want >= PiecesAhead::kFrom && ahead.Start(map, p, want, mask, Masked)) {
            for (size_t k = 0; k < pieces; ++k) {
                const PiecesAhead::Bits* bits = ahead.Take(k);
                if (!bits) {
                    // Cut short by another program: the file ends where this piece began.
                    n = k * kPiece;
                    break;
                }
                cutter.Cut(k * kPiece, groups(k * kPiece), bits->ends, bits->nuls, want);
                ahead.Done(k);
            }
        } else {
            uint64 ends[kPiece / 64], nuls[kPiece / 64];
            for (size_t off = 0; off < want; off += kPiece) {
                if (!make_piece<Masked>(map, p, off, std::min(kPiece, want - off), mask, ends,
                                        nuls)) {
                    n = off;
                    break;
                }
                cutter.Cut(off, groups(off), ends, nuls, want);
            }
        }
    } else {
        uint64 ends[kPiece / 64], nuls[kPiece / 64];
        while (n < want) {
            ssize_t got = file.Read(p + n, want - n);
            if (got <= 0)
                break;
            n += static_cast<size_t>(got);
        }
        // The last group is taken whole: what lies beyond the bytes read must be NULs.
        memset(p + n, 0, ((n + 63) & ~size_t(63)) + 1 - n);
        for (size_t off = 0; off < n; off += kPiece) {
            size_t groups = (std::min(kPiece, n - off) + 63) / 64;
            group_bits_run<Masked>(p + off, p + off, groups, mask, ends, nuls);
            cutter.Cut(off, groups, ends, nuls, n);
        }
    }
    cutter.End(n);
    onLine = handler;
    file.Seek(at + static_cast<off_t>(n), SEEK_FROM_START);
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
