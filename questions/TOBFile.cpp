#include "questions/TOBFile.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include <sched.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

TTOBFile::TTOBFile() = default;
TTOBFile::TTOBFile(const BFile& file) : BFile(file) {}
TTOBFile::TTOBFile(const BDirectory* dir, const char* path, uint32 openMode)
    : BFile(dir, path, openMode) {}
TTOBFile::TTOBFile(const char* path, uint32 openMode) : BFile(path, openMode) {}
TTOBFile::TTOBFile(const BEntry* entry, uint32 openMode) : BFile(entry, openMode) {}
TTOBFile::TTOBFile(const entry_ref* ref, uint32 openMode) : BFile(ref, openMode) {}
TTOBFile::~TTOBFile() = default;

bool TTOBFile::Eof() {
    // The read-ahead buffer answers without a system call; it reads the file afresh once
    // it is used up, so a file changed before it was opened is seen as it is.
    if (IsReadable())
        return IsAtEnd();
    off_t size;
    if (GetSize(&size) != B_OK)
        return true;
    return Position() >= size;
}

long TTOBFile::ReadLine(char* buffer, long size) {
    if (!buffer || size < 1)
        return 0;
    LineRead line = NextLine(LineForm(), buffer, size);
    if (!line.bytes.empty() && line.bytes.data() != buffer)
        memcpy(buffer, line.bytes.data(), line.bytes.size());
    buffer[line.bytes.size()] = '\0';
    return static_cast<long>(line.bytes.size());
}

long TTOBFile::ReadValidLine(char* buffer, long size) {
    if (!buffer || size < 2)
        return 0;
    while (!Eof()) {
        off_t before = Position();
        long n = ReadLine(buffer, size);
        if (IsValidLine(std::string_view(buffer, strnlen(buffer, static_cast<size_t>(n)))))
            return n;
        // A read that consumed nothing would never reach the end.
        if (Position() == before)
            break;
    }
    return 0;
}

BBlock* TTOBFile::NewRestBlock(size_t* want) {
    off_t size = 0;
    off_t at = Position();
    if (GetSize(&size) != B_OK || at < 0)
        size = at = 0;
    *want = size > at ? static_cast<size_t>(size - at) : 0;
    return BBlock::Create(((*want + 63) & ~size_t(63)) + 1);
}

long TTOBFile::WriteLine(const char* text) {
    const char* line = text ? text : "";
    ssize_t written = Write(line, strlen(line));
    return static_cast<long>(written + Write("\n", 1));
}

namespace {

// The first `a` or `b` among the n bytes at p, found in one pass; nullptr when neither is
// there. Whole groups of 16 bytes are loaded only while they lie within `readable` bytes.
[[gnu::always_inline]] inline const char* find_either(const char* p, size_t n, size_t readable,
                                                      char a, char b) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    const size_t groups = readable < 16 ? 0 : std::min(n, readable - 15);
    for (; i < groups; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        unsigned hits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb))));
        if (n - i < 16)
            hits &= (1u << (n - i)) - 1;
        if (hits)
            return p + i + __builtin_ctz(hits);
    }
#endif
    for (; i < n; ++i)
        if (p[i] == a || p[i] == b)
            return p + i;
    return nullptr;
}

} // namespace

TTOBFile::LineRead TTOBFile::NextLine(const LineForm& form, char* buffer, long size) {
    // Most lines lie wholly in the read-ahead bytes, fit the buffer and hold no NUL: one
    // scan, no copy, and little else on the way.
    if (buffer && size >= 1) {
        std::string_view ahead = Peek();
        size_t take = std::min(ahead.size(), static_cast<size_t>(size - 1));
        const char* hit = find_either(ahead.data(), take, ahead.size(), form.end, form.nul);
        if (hit && *hit == form.end) {
            size_t n = static_cast<size_t>(hit - ahead.data());
            Consume(n + 1);
            return LineRead{std::string_view(ahead.data(), n), n, true, false};
        }
    }
    return NextLineAside(form, buffer, size);
}

TTOBFile::LineRead TTOBFile::NextLineAside(const LineForm& form, char* buffer, long size) {
    LineRead line;
    if (!buffer || size < 1)
        return line;
    const size_t room = static_cast<size_t>(size - 1);
    std::string_view ahead = Peek();
    if (ahead.empty()) {
        line.atEnd = true;
        return line;
    }
    // A line with a NUL, a longer one, or one at the end of the read-ahead bytes.
    const char* from = ahead.data();
    size_t take = std::min(ahead.size(), room);
    const char* hit = find_either(from, take, ahead.size(), form.end, form.nul);
    size_t text = hit ? static_cast<size_t>(hit - from) : take;
    if (hit && *hit != form.end)
        hit = static_cast<const char*>(memchr(hit, form.end, take - text));
    if (!hit && form.passOverRest && take == room)
        hit = static_cast<const char*>(memchr(from + take, form.end, ahead.size() - take));
    if (hit || (take == room && !form.passOverRest)) {
        line.ended = hit != nullptr;
        size_t n = hit ? static_cast<size_t>(hit - from) : take;
        line.bytes = std::string_view(from, std::min(n, room));
        line.text = std::min(text, line.bytes.size());
        Consume(hit ? n + 1 : take);
        return line;
    }
    return NextLineAcross(form, buffer, room);
}

TTOBFile::LineRead TTOBFile::NextLineAcross(const LineForm& form, char* buffer, size_t room) {
    // The line runs past the read-ahead bytes: it is put together in the buffer.
    LineRead line;
    size_t stored = 0;
    size_t text = SIZE_MAX; // no `nul` byte seen yet
    std::string_view ahead;
    while (stored < room && !(ahead = Peek()).empty()) {
        const char* from = ahead.data();
        size_t take = std::min(ahead.size(), room - stored);
        const char* hit = static_cast<const char*>(memchr(from, form.end, take));
        size_t n = hit ? static_cast<size_t>(hit - from) : take;
        memcpy(buffer + stored, from, n);
        if (text == SIZE_MAX)
            if (const void* nul = memchr(from, form.nul, n))
                text = stored + static_cast<size_t>(static_cast<const char*>(nul) - from);
        stored += n;
        Consume(hit ? n + 1 : n);
        if ((line.ended = hit != nullptr))
            break;
    }
    while (form.passOverRest && !line.ended && !(ahead = Peek()).empty()) {
        const void* hit = memchr(ahead.data(), form.end, ahead.size());
        line.ended = hit != nullptr;
        Consume(hit ? static_cast<size_t>(static_cast<const char*>(hit) - ahead.data()) + 1
                    : ahead.size());
    }
    buffer[stored] = '\0';
    line.bytes = std::string_view(buffer, stored);
    line.text = std::min(text, stored);
    return line;
}

namespace tobfile_detail {

namespace {

// Spinning for up to about a tenth of a millisecond (a piece takes some microseconds).
constexpr int kSpins = 1 << 12;

inline void pause() {
#if defined(__SSE2__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

int this_cpu() {
    int cpu = sched_getcpu();
    return cpu >= 0 ? cpu : INT_MAX;
}

// Waits until done(value) holds. While the other thread runs on another core it spins,
// since the other moves the value on within microseconds: a thread put to sleep and woken
// at every piece tends to be moved by the scheduler onto its waker's core, where the two
// would take turns. On the same core it sleeps at once, so that the other can run.
template <typename Done>
void wait_for(const std::atomic<int>& value, const std::atomic<int>& otherCpu, Done done) {
    const int cpu = this_cpu();
    for (int spins = 0;; ++spins) {
        int v = value.load(std::memory_order_acquire);
        if (done(v))
            return;
        if (spins < kSpins && cpu != otherCpu.load(std::memory_order_relaxed))
            pause();
        else
            value.wait(v, std::memory_order_acquire);
    }
}

} // namespace

// The pieces are taken in order by whichever thread comes first: the cutter makes the one
// it needs itself when the thread has not begun it (a thread just started, or one that
// shares the cutter's core, costs nothing then), and waits only for a piece under way.
struct PiecesAhead::Worker {
    // Slots for the bits of this many pieces; the thread waits while all of them are made
    // and not yet cut, and the cutter wakes it once half of them are free again.
    static constexpr int kSlots = 16;

    Worker(const BFileMap& m, char* to, size_t n, char byteMask, bool isMasked)
        : map(&m), p(to), want(n), mask(byteMask), masked(isMasked),
          pieces(static_cast<int>((n + kPiece - 1) / kPiece)) {
        for (std::atomic<int>& r : ready)
            r.store(-1, std::memory_order_relaxed);
    }

    const BFileMap* map;
    char* p;
    size_t want;
    char mask;
    bool masked;
    int pieces;
    std::unique_ptr<Bits[]> slots{new Bits[kSlots]};
    std::atomic<int> ready[kSlots]; // the piece whose bits a slot holds, -1 none yet
    std::atomic<int> next{0};       // the first piece no thread has begun
    std::atomic<int> cut{0};        // pieces the cutter is done with
    std::atomic<int> lost{INT_MAX}; // the first piece the file did not hold whole
    std::atomic<bool> stop{false};
    // Where each thread last ran, for wait_for. Until the thread has run it counts as on
    // the cutter's core.
    std::atomic<int> mainCpu{this_cpu()};
    std::atomic<int> workerCpu{this_cpu()};
    std::thread thread;

    // Piece k into its slot, by either thread.
    void Make(int k) {
        Bits& bits = slots[k % kSlots];
        size_t off = static_cast<size_t>(k) * kPiece;
        size_t n = std::min(kPiece, want - off);
        bool whole = masked ? make_piece<true>(*map, p, off, n, mask, bits.ends, bits.nuls)
                            : make_piece<false>(*map, p, off, n, mask, bits.ends, bits.nuls);
        if (!whole)
            for (int was = lost.load(std::memory_order_relaxed);
                 k < was && !lost.compare_exchange_weak(was, k, std::memory_order_relaxed);)
                ;
        std::atomic<int>& r = ready[k % kSlots];
        r.store(k, std::memory_order_release);
        r.notify_one();
    }

    void Run() {
        for (;;) {
            int k = next.load(std::memory_order_relaxed);
            if (k >= pieces || lost.load(std::memory_order_relaxed) < k)
                return;
            workerCpu.store(this_cpu(), std::memory_order_relaxed);
            wait_for(cut, mainCpu, [k](int c) { return k - c < kSlots; });
            if (stop.load(std::memory_order_relaxed))
                return;
            if (next.compare_exchange_strong(k, k + 1, std::memory_order_relaxed))
                Make(k);
        }
    }
};

PiecesAhead::PiecesAhead() = default;

PiecesAhead::~PiecesAhead() {
    if (!fWorker || !fWorker->thread.joinable())
        return;
    fWorker->stop.store(true, std::memory_order_relaxed);
    // No piece is waited for any more: every slot counts as free.
    fWorker->cut.store(INT_MAX, std::memory_order_release);
    fWorker->cut.notify_one();
    fWorker->thread.join();
}

bool PiecesAhead::Start(const BFileMap& map, char* p, size_t want, char mask, bool masked) {
    // On a single core the two would only take turns.
    cpu_set_t cores;
    if (want / kPiece >= INT_MAX / 2 || sched_getaffinity(0, sizeof cores, &cores) != 0 ||
        CPU_COUNT(&cores) < 2)
        return false;
    try {
        fWorker = std::make_unique<Worker>(map, p, want, mask, masked);
        fWorker->thread = std::thread([w = fWorker.get()] { w->Run(); });
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::system_error&) {
    }
    fWorker.reset();
    return false;
}

const PiecesAhead::Bits* PiecesAhead::Take(size_t k) {
    Worker& w = *fWorker;
    const int piece = static_cast<int>(k);
    std::atomic<int>& r = w.ready[piece % Worker::kSlots];
    if (r.load(std::memory_order_acquire) != piece) {
        int begun = piece;
        if (w.next.compare_exchange_strong(begun, piece + 1, std::memory_order_relaxed)) {
            w.Make(piece);
        } else {
            w.mainCpu.store(this_cpu(), std::memory_order_relaxed);
            wait_for(r, w.workerCpu, [piece](int v) { return v == piece; });
        }
    }
    if (piece >= w.lost.load(std::memory_order_relaxed))
        return nullptr;
    return &w.slots[piece % Worker::kSlots];
}

void PiecesAhead::Done(size_t k) {
    const int next = static_cast<int>(k) + 1;
    fWorker->cut.store(next, std::memory_order_release);
    if (next % (Worker::kSlots / 2) == 0)
        fWorker->cut.notify_one();
}

} // namespace tobfile_detail
