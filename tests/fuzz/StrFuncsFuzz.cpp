// The string helpers against a plain model of their rules, each on heap buffers of exactly
// the size its contract asks for, so a byte written or read beyond a buffer is caught.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "questions/StrFuncs.h"

namespace {

// A heap buffer of exactly size bytes holding text and its NUL (size >= text + 1).
class Buffer {
public:
    // The size must be at least the text's length plus one, since the copy includes the NUL. Bytes
    // after it stay uninitialised, and a larger size is how a caller leaves room for a result that
    // grows.
    Buffer(const std::string& text, size_t size)
        : fSize(size), fBytes(static_cast<char*>(malloc(size))) {
        memcpy(fBytes, text.c_str(), text.size() + 1);
    }
    ~Buffer() { free(fBytes); }
    // The object owns its malloc block, so a copy would free the same bytes twice.
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    char* get() { return fBytes; }
    // The scan is bounded by the size, so a helper that forgets the NUL yields a string filling
    // the whole buffer rather than a read past it.
    std::string str() const { return std::string(fBytes, strnlen(fBytes, fSize)); }

private:
    size_t fSize;
    char* fBytes;
};

// A fixed ASCII set, independent of locale, so no byte from 0x80 up counts as white.
bool white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string model_trimright(const std::string& s) {
    size_t n = s.size();
    while (n > 0 && white(s[n - 1]))
        --n;
    return s.substr(0, n);
}

// For a text that is all white, i ends at the size, where substr gives an empty string.
std::string model_trimleft(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && white(s[i]))
        ++i;
    return s.substr(i);
}

// Positions count from 1, and a count of 0, or one running past the end, means the rest of the
// text. With "hello" and start 2, count 3 gives "ell" while 0 or 9 becomes 5 - 2 + 1 = 4 and gives
// "ello". The sum is done in long long because a count near INT_MAX would overflow int.
std::string model_mid(const std::string& s, int start, int count) {
    long long n = static_cast<long long>(s.size());
    long long c = count;
    if (c == 0 || start - 1 + c > n)
        c = n - start + 1;
    // Catches negative counts and starts beyond the end, for which substr would throw.
    if (c <= 0)
        return "";
    return s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(c));
}

// The result counts from 1 and 0 means no match. An empty pattern matches at start itself, even at
// length + 1.
int model_instr(const std::string& text, const std::string& pattern, int start) {
    size_t at = text.find(pattern, static_cast<size_t>(start - 1));
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

// The first byte is taken whatever it is, then each continuation byte after it: E3 81 82 gives 3,
// and a stray 81 82 gives 2. The closing NUL ends the scan.
int model_char_bytes(const char* s) {
    if (*s == '\0')
        return 1;
    int n = 1;
    while (static_cast<unsigned char>(s[n]) >= 0x80 && static_cast<unsigned char>(s[n]) <= 0xBF)
        ++n;
    return n;
}

// Texts are C strings: no NUL inside.
std::string text_of(FuzzedDataProvider& in, size_t most) {
    std::string s = in.ConsumeRandomLengthString(most);
    s.erase(std::remove(s.begin(), s.end(), '\0'), s.end());
    return s;
}

void check_trims(const std::string& src) {
    struct Fn {
        int (*fn)(char*, const char*);
        std::string want;
        const char* name;
    } fns[] = {
        {trimright, model_trimright(src), "trimright"},
        {trimleft, model_trimleft(src), "trimleft"},
        {trim, model_trimright(model_trimleft(src)), "trim"},
    };
    for (const Fn& f : fns) {
        Buffer from(src, src.size() + 1);
        Buffer to("", src.size() + 1);
        int n = f.fn(to.get(), from.get());
        fuzz::require(n == static_cast<int>(f.want.size()) && to.str() == f.want, f.name);
        fuzz::require(from.str() == src, "the source is left alone");
        // Source and destination are the same buffer here, so a helper that overwrites bytes
        // before reading them fails.
        Buffer same(src, src.size() + 1);
        n = f.fn(same.get(), same.get());
        fuzz::require(n == static_cast<int>(f.want.size()) && same.str() == f.want, f.name);
    }
}

void check_mid(const std::string& src, int start, int count) {
    std::string want = model_mid(src, start, count);
    Buffer from(src, src.size() + 1);
    Buffer to("", src.size() + 1);
    int n = mid(to.get(), from.get(), start, count);
    fuzz::require(n == static_cast<int>(want.size()) && to.str() == want, "mid");
    Buffer same(src, src.size() + 1);
    n = mid(same.get(), same.get(), start, count);
    fuzz::require(n == static_cast<int>(want.size()) && same.str() == want, "mid in place");
}

// With "abcb", pattern "b", replacement "XY" and start 3, the match is at 4, the result is "abcXY"
// and repstr returns 1, the pattern's length.
void check_instr_repstr(const std::string& src, const std::string& pattern, const std::string& rep,
                        int start) {
    Buffer text(src, src.size() + 1);
    Buffer pat(pattern, pattern.size() + 1);
    int pos = instr(text.get(), pat.get(), start);
    fuzz::require(pos == model_instr(src, pattern, start), "instr");

    Buffer with(rep, rep.size() + 1);
    if (pos == 0) {
        // One byte holds only the NUL, so copying any text before finding a match would overrun
        // it.
        Buffer to("", 1);
        fuzz::require(repstr(to.get(), text.get(), pat.get(), with.get(), start) == 0 &&
                          to.str().empty(),
                      "repstr without a match leaves the destination");
        return;
    }
    std::string want =
        src.substr(0, static_cast<size_t>(pos - 1)) + rep + src.substr(pos - 1 + pattern.size());
    Buffer to("", want.size() + 1);
    int n = repstr(to.get(), text.get(), pat.get(), with.get(), start);
    fuzz::require(n == static_cast<int>(pattern.size()) && to.str() == want, "repstr");
    // In place, the buffer must hold whichever is longer, the source or the result.
    Buffer same(src, std::max(src.size(), want.size()) + 1);
    n = repstr(same.get(), same.get(), pat.get(), with.get(), start);
    fuzz::require(n == static_cast<int>(pattern.size()) && same.str() == want, "repstr in place");
}

void check_utf8(const std::string& src) {
    Buffer text(src, src.size() + 1);
    const char* p = text.get();
    // The bound includes the NUL, which must count as a beginning byte one byte long.
    for (size_t i = 0; i <= src.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        fuzz::require(is_char_begin_byte(p[i]) == !(c >= 0x80 && c <= 0xBF), "is_char_begin_byte");
        fuzz::require(char_bytes(p + i) == model_char_bytes(p + i), "char_bytes");
    }
    // Stepping a character at a time, as the reveal does, lands exactly on the NUL.
    size_t at = 0;
    while (p[at] != '\0')
        at += static_cast<size_t>(char_bytes(p + at));
    fuzz::require(at == src.size(), "char_bytes stepped past the end");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // The draws share one input, so changing their order or limits changes what a saved input
    // means.
    std::string src = text_of(in, 300);
    std::string pattern = text_of(in, 8);
    std::string rep = text_of(in, 16);
    int len = static_cast<int>(src.size());
    // Positions within the contract: 1 to length + 1; counts of any sign and size.
    int start = in.ConsumeIntegralInRange<int>(1, len + 1);
    // Half the draws stay near the text's length, where the edge cases lie; the rest span all of
    // int.
    int count = in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(-3, len + 3)
                                 : in.ConsumeIntegralInRange<int>(INT_MIN, INT_MAX);
    // Only mid is given starts beyond length + 1, where the model expects an empty result.
    int midStart = in.ConsumeBool() ? start : in.ConsumeIntegralInRange<int>(1, len + 10);

    check_trims(src);
    check_mid(src, midStart, count);
    check_instr_repstr(src, pattern, rep, start);
    check_utf8(src);
    return 0;
}
