#include "questions/QAndAs.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/DeskTools.h"
#include "app/Identity.h"
#include "platform/InterfaceKit.h"
#include "platform/StorageKit.h"
#include "questions/TOBFile.h"

namespace {

const char kTxt1Header[] = "KWQA$T1";
const char kBin1Header[] = "KWQA$B1";

// Every byte of a dedicated-form line is XORed with this; the high bit makes the stored
// text unreadable as UTF-8 in an editor.
constexpr unsigned char kLineMask = 0xA5;
constexpr char kBin1Terminator = static_cast<char>('\n' ^ kLineMask);

constexpr long kLineBufSize = 1025;
constexpr long kMaxLineBytes = 1023;
constexpr size_t kAheadBlock = 256 * 1024;
// Slack after the block, so the line scan may read whole groups of 16 bytes.
constexpr size_t kAheadSlack = 16;

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The integer at the start of a line, read the way a formatted input stream reads an int
// from the line buffer: leading white space, an optional sign, decimal digits; out of range
// gives the nearest limit. A line that does not begin with a number gives 0.
int32 parse_answer(std::string_view line)
{
    size_t i = 0;
    auto at = [&](size_t k) { return k < line.size() ? line[k] : '\0'; };
    while (is_space(at(i)))
        ++i;
    bool negative = false;
    if (at(i) == '+' || at(i) == '-')
        negative = line[i++] == '-';
    if (at(i) < '0' || at(i) > '9')
        return 0;
    long long value = 0;
    constexpr long long kCap = static_cast<long long>(INT32_MAX) + 1;
    for (; at(i) >= '0' && at(i) <= '9'; ++i)
        value = std::min(value * 10 + (line[i] - '0'), kCap);
    if (negative)
        value = -value;
    return static_cast<int32>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// Unscrambles (or scrambles again) n bytes in place, a word at a time.
void flip_mask(char* p, size_t n)
{
    constexpr uint64 kWordMask = 0x0101010101010101ULL * kLineMask;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64 w;
        memcpy(&w, p + i, 8);
        w ^= kWordMask;
        memcpy(p + i, &w, 8);
    }
    for (; i < n; ++i)
        p[i] = static_cast<char>(p[i] ^ kLineMask);
}

// The first line feed or NUL among n bytes, in one pass; nullptr when there is neither.
// Reads whole 16-byte groups: up to 15 bytes past p + n must be readable (the read-ahead
// block has room for that), though nothing found there counts.
const char* find_lf_or_nul(const char* p, size_t n)
{
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    for (size_t i = 0; i < n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        unsigned hits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, zero))));
        if (n - i < 16)
            hits &= (1u << (n - i)) - 1;
        if (hits)
            return p + i + __builtin_ctz(hits);
    }
    return nullptr;
#else
    for (size_t i = 0; i < n; ++i)
        if (p[i] == '\n' || p[i] == '\0')
            return p + i;
    return nullptr;
#endif
}

// A line's text: the views handed over already end at the line's first NUL.
void set_text(BString& s, std::string_view line)
{
    s.SetToBytes(line.data(), line.size());
}

// The view up to its first NUL.
std::string_view cut_at_nul(const char* p, size_t n)
{
    return std::string_view(p, strnlen(p, n));
}

// The path shown in messages: the resolved entry, or the name itself when it could not be
// resolved (a folder that does not exist).
std::string message_path(const BEntry& entry, const char* name)
{
    BPath path;
    if (entry.InitCheck() == B_OK && entry.GetPath(&path) == B_OK && path.Path())
        return path.Path();
    return name ? name : "";
}

void warn(const char* text, const std::string& path)
{
    std::string msg = std::string(text) + path;
    show_msg(alert_caption(), msg.c_str(), nullptr, B_WARNING_ALERT);
}

}  // namespace

// ---------------------------------------------------------------- TQAndA

TQAndA::TQAndA() : used(false), answer(0) {}

TQAndA::~TQAndA() = default;

// ---------------------------------------------------------------- TQAndAs

TQAndAs::TQAndAs() : BList(20), format(fmtUnknown)
{
    author[0] = '\0';
    title[0] = '\0';
}

TQAndAs::~TQAndAs() { Clear(); }

void TQAndAs::Clear()
{
    author[0] = '\0';
    title[0] = '\0';
    for (int32 i = CountItems() - 1; i >= 0; --i)
        delete static_cast<TQAndA*>(ItemAt(i));
    MakeEmpty();
}

bool TQAndAs::Load(const char* name)
{
    BEntry entry;
    get_entry(name, &entry, BD_APP_DIR);
    std::string path = message_path(entry, name);

    TTOBFile file;
    if (file.SetTo(&entry, B_READ_ONLY) != B_OK) {
        warn("問題ファイルを開けません：\n", path);
        return false;
    }
    DropAhead();
    format = DistinguishFmt(file);
    switch (format) {
    case fmtTxt1:
        // A file that ends before its title or author leaves them empty.
        if (!ReadTxt1Line(file, title))
            title[0] = '\0';
        if (!ReadTxt1Line(file, author))
            author[0] = '\0';
        while (ReadTxt1QAndA(file)) {
        }
        break;
    case fmtBin1:
        if (!ReadBin1Line(file, title))
            title[0] = '\0';
        if (!ReadBin1Line(file, author))
            author[0] = '\0';
        while (ReadBin1QAndA(file)) {
        }
        break;
    default:
        DropAhead();
        warn("問題ファイルの形式が違います：\n", path);
        return false;
    }
    DropAhead();
    file.Unset();
    return CountItems() > 0;
}

TQAndAFmt TQAndAs::DistinguishFmt(TTOBFile& file)
{
    char line[kLineBufSize];
    if (fAheadFile == &file)
        AheadReadLine(file, line, kLineBufSize);
    else
        file.ReadLine(line, kLineBufSize);
    // The terminating NUL takes part: nothing may follow the seven characters.
    if (memcmp(line, kTxt1Header, sizeof kTxt1Header) == 0)
        return fmtTxt1;
    if (memcmp(line, kBin1Header, sizeof kBin1Header) == 0)
        return fmtBin1;
    return fmtUnknown;
}

// ---------------------------------------------------------------- reading ahead

void TQAndAs::DropAhead()
{
    fAheadFile = nullptr;
    fAhead.clear();
    fAhead.shrink_to_fit();
    fAheadPos = fAheadEnd = 0;
    fAheadUnmasked = false;
}

void TQAndAs::AheadAs(TTOBFile& file, bool unmasked)
{
    if (fAheadFile != &file) {
        DropAhead();
        fAheadFile = &file;
    }
    if (fAheadUnmasked != unmasked) {
        flip_mask(fAhead.data() + fAheadPos, fAheadEnd - fAheadPos);
        fAheadUnmasked = unmasked;
    }
}

bool TQAndAs::FillAhead(TTOBFile& file)
{
    if (fAheadFile != &file) {
        DropAhead();
        fAheadFile = &file;
    }
    if (fAheadPos < fAheadEnd)
        return true;
    if (fAhead.size() != kAheadBlock + kAheadSlack)
        fAhead.resize(kAheadBlock + kAheadSlack);
    ssize_t n = file.Read(fAhead.data(), kAheadBlock);
    fAheadPos = 0;
    fAheadEnd = n > 0 ? static_cast<size_t>(n) : 0;
    if (fAheadUnmasked)
        flip_mask(fAhead.data(), fAheadEnd);
    return fAheadEnd > 0;
}

bool TQAndAs::AheadAtEnd(TTOBFile& file) { return !FillAhead(file); }

// The line file's ReadLine over the read-ahead: up to size - 1 bytes, the line feed
// consumed but not kept; a longer line leaves its rest for the next call.
long TQAndAs::AheadReadLine(TTOBFile& file, char* buffer, long size)
{
    AheadAs(file, false);
    long stored = 0;
    while (stored < size - 1 && FillAhead(file)) {
        const char* from = fAhead.data() + fAheadPos;
        size_t avail = fAheadEnd - fAheadPos;
        size_t room = static_cast<size_t>(size - 1 - stored);
        size_t take = avail < room ? avail : room;
        const void* lf = memchr(from, '\n', take);
        if (lf) {
            size_t n = static_cast<size_t>(static_cast<const char*>(lf) - from);
            memcpy(buffer + stored, from, n);
            stored += static_cast<long>(n);
            fAheadPos += n + 1;
            break;
        }
        memcpy(buffer + stored, from, take);
        stored += static_cast<long>(take);
        fAheadPos += take;
    }
    buffer[stored] = '\0';
    return stored;
}

// ---------------------------------------------------------------- text form

namespace {

// Skipped by the text form: empty lines, and lines whose first or second byte is '/'.
bool valid_txt1_line(std::string_view line)
{
    return !line.empty() && line[0] != '\0' && line[0] != '/' && !(line.size() > 1 && line[1] == '/');
}

void copy_line(char* buffer, std::string_view line)
{
    if (line.data() != buffer)
        memmove(buffer, line.data(), line.size());
    buffer[line.size()] = '\0';
}

}  // namespace

bool TQAndAs::NextPiece(TTOBFile& file, char* buffer, long size, std::string_view* piece)
{
    // Most lines lie wholly inside the block and are taken from there without a copy. The
    // piece ends at the line's first NUL, as the text read from the line buffer would.
    AheadAs(file, false);
    if (fAheadPos < fAheadEnd) {
        const char* from = fAhead.data() + fAheadPos;
        size_t avail = fAheadEnd - fAheadPos;
        size_t room = static_cast<size_t>(size - 1);
        size_t take = avail < room ? avail : room;
        const char* hit = find_lf_or_nul(from, take);
        size_t text = hit ? static_cast<size_t>(hit - from) : take;
        if (hit && *hit == '\0')
            hit = static_cast<const char*>(memchr(hit, '\n', take - text));
        if (hit) {
            fAheadPos += static_cast<size_t>(hit - from) + 1;
            *piece = std::string_view(from, text);
            return true;
        }
        if (take == room) {
            fAheadPos += room;
            *piece = std::string_view(from, text);
            return true;
        }
    }
    if (AheadAtEnd(file))
        return false;
    long n = AheadReadLine(file, buffer, size);
    *piece = cut_at_nul(buffer, static_cast<size_t>(n));
    return true;
}

bool TQAndAs::NextTxt1Line(TTOBFile& file, char* buffer, std::string_view* line)
{
    // The line file's ReadValidLine with room for 1023 bytes.
    while (NextPiece(file, buffer, kMaxLineBytes + 1, line))
        if (valid_txt1_line(*line))
            return true;
    return false;
}

bool TQAndAs::ReadTxt1Line(TTOBFile& file, char* buffer)
{
    std::string_view line;
    if (!NextTxt1Line(file, buffer, &line))
        return false;
    copy_line(buffer, line);
    return true;
}

bool TQAndAs::ReadTxt1QAndA(TTOBFile& file)
{
    char buffer[kLineBufSize];
    std::string_view line;
    if (!NextTxt1Line(file, buffer, &line))
        return false;
    auto* qa = new TQAndA;
    set_text(qa->ques, line);
    // A file that ends inside a question leaves the missing fields empty and the answer 0.
    for (BString& option : qa->options)
        set_text(option, NextTxt1Line(file, buffer, &line) ? line : std::string_view());
    qa->answer = NextTxt1Line(file, buffer, &line) ? parse_answer(line) : 0;
    AddItem(qa);
    return true;
}

// ---------------------------------------------------------------- dedicated form

bool TQAndAs::NextBin1Line(TTOBFile& file, char* buffer, std::string_view* line)
{
    // The block is unscrambled as it is read: there the terminator is a line feed and a
    // scrambled NUL a NUL. Bytes up to the terminator; past 1023 bytes the rest of the line
    // is passed over so the following lines stay in step; the text ends at its first NUL.
    AheadAs(file, true);
    if (fAheadPos < fAheadEnd) {
        const char* from = fAhead.data() + fAheadPos;
        size_t avail = fAheadEnd - fAheadPos;
        size_t room = static_cast<size_t>(kMaxLineBytes);
        size_t take = avail < room ? avail : room;
        const char* hit = find_lf_or_nul(from, take);
        size_t text = hit ? static_cast<size_t>(hit - from) : take;
        if (!hit || *hit == '\0')
            hit = static_cast<const char*>(memchr(from + text, '\n', avail - text));
        if (hit) {
            fAheadPos += static_cast<size_t>(hit - from) + 1;
            *line = std::string_view(from, text);
            return true;
        }
    }
    // A line that runs past the block.
    size_t stored = 0;
    while (FillAhead(file)) {
        const char* from = fAhead.data() + fAheadPos;
        size_t avail = fAheadEnd - fAheadPos;
        const void* term = memchr(from, '\n', avail);
        size_t n = term ? static_cast<size_t>(static_cast<const char*>(term) - from) : avail;
        size_t room = static_cast<size_t>(kMaxLineBytes) - stored;
        size_t keep = n < room ? n : room;
        memcpy(buffer + stored, from, keep);
        stored += keep;
        fAheadPos += n;
        if (term) {
            ++fAheadPos;
            *line = cut_at_nul(buffer, stored);
            return true;
        }
    }
    return false;
}

bool TQAndAs::ReadBin1Line(TTOBFile& file, char* buffer)
{
    std::string_view line;
    if (!NextBin1Line(file, buffer, &line))
        return false;
    copy_line(buffer, line);
    return true;
}

void TQAndAs::ReadBin1Ivt(char* line)
{
    for (; *line != kBin1Terminator; ++line)
        *line = static_cast<char>(*line ^ kLineMask);
    *line = '\0';
}

bool TQAndAs::ReadBin1QAndA(TTOBFile& file)
{
    char buffer[kLineBufSize];
    std::string_view line;
    if (!NextBin1Line(file, buffer, &line))
        return false;
    auto* qa = new TQAndA;
    set_text(qa->ques, line);
    for (BString& option : qa->options)
        set_text(option, NextBin1Line(file, buffer, &line) ? line : std::string_view());
    qa->answer = NextBin1Line(file, buffer, &line) ? parse_answer(line) : 0;
    AddItem(qa);
    return true;
}

// ---------------------------------------------------------------- writing

bool TQAndAs::Save(const char* name, TQAndAFmt fmt)
{
    BEntry entry;
    get_entry(name, &entry, BD_APP_DIR);
    std::string path = message_path(entry, name);

    // Only a look: a save that fails must not leave an empty file where there was none.
    if (entry.Exists()) {
        std::string text = "出力ファイル\n" + path + "は既に存在します。上書きしてよろしいですか？";
        auto* alert = new BAlert("Title", text.c_str(), "いいえ", "はい", nullptr, B_WIDTH_AS_USUAL,
                                 B_WARNING_ALERT);
        if (alert->Go() != 1)
            return false;
    }

    // The new bytes go to a temporary file beside the target, which replaces the old file
    // only once it is whole and on disk.
    TTOBFile file;
    if (file.SetTo(&entry, B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE | B_REPLACE_ATOMICALLY)
        != B_OK) {
        warn("問題ファイルを作成できません：\n", path);
        return false;
    }
    if (fmt == fmtBin1) {
        WriteHeader(file, kBin1Header);
        WriteBin1Line(file, title);
        WriteBin1Line(file, author);
        for (int32 i = 0; i < CountItems(); ++i)
            WriteBin1QAndA(file, static_cast<TQAndA*>(ItemAt(i)));
    } else {
        WriteHeader(file, kTxt1Header);
        WriteTxt1Line(file, title);
        WriteTxt1Line(file, author);
        for (int32 i = 0; i < CountItems(); ++i)
            WriteTxt1QAndA(file, static_cast<TQAndA*>(ItemAt(i)));
    }
    if (file.Commit() != B_OK) {
        warn("問題ファイルを作成できません：\n", path);
        return false;
    }
    return true;
}

bool TQAndAs::WriteHeader(TTOBFile& file, const char* header)
{
    file.WriteLine(header);
    return true;
}

void TQAndAs::WriteBin1Ivt(char* text)
{
    for (; *text != '\0'; ++text)
        *text = static_cast<char>(*text ^ kLineMask);
}

bool TQAndAs::WriteBin1Line(TTOBFile& file, const char* text)
{
    // The scrambled text and its terminator in one write.
    char line[kMaxLineBytes + 2];
    size_t n = strnlen(text, kMaxLineBytes);
    memcpy(line, text, n);
    line[n] = '\0';
    WriteBin1Ivt(line);
    line[n] = kBin1Terminator;
    file.Write(line, n + 1);
    return true;
}

bool TQAndAs::WriteBin1QAndA(TTOBFile& file, TQAndA* qa)
{
    WriteBin1Line(file, qa->ques.String());
    for (const BString& option : qa->options)
        WriteBin1Line(file, option.String());
    // Only the first character of the number is stored.
    char answer[16];
    snprintf(answer, sizeof answer, "%d", static_cast<int>(qa->answer));
    answer[1] = '\0';
    WriteBin1Line(file, answer);
    return true;
}

bool TQAndAs::WriteTxt1Line(TTOBFile& file, const char* text)
{
    std::string line(text, strnlen(text, kMaxLineBytes));
    file.WriteLine(line.c_str());
    return true;
}

bool TQAndAs::WriteTxt1QAndA(TTOBFile& file, TQAndA* qa)
{
    WriteTxt1Line(file, qa->ques.String());
    for (const BString& option : qa->options)
        WriteTxt1Line(file, option.String());
    char answer[16];
    snprintf(answer, sizeof answer, "%d", static_cast<int>(qa->answer));
    WriteTxt1Line(file, answer);
    return true;
}
