#include "questions/QAndAs.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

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
// Past 1023 bytes the rest of a dedicated-form line is passed over, so the following
// lines stay in step.
const TTOBFile::LineForm kBin1Form{kBin1Terminator, static_cast<char>(kLineMask), true};

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The integer at the start of a line, read the way a formatted input stream reads an int
// from the line buffer: leading white space, an optional sign, decimal digits; out of range
// gives the nearest limit. A line that does not begin with a number gives 0.
int32 parse_answer(std::string_view line) {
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

// Unscrambles n bytes into `to` (which may be `from`), a word at a time.
void unmask_into(char* to, const char* from, size_t n) {
    constexpr uint64 kWordMask = 0x0101010101010101ULL * kLineMask;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64 w;
        memcpy(&w, from + i, 8);
        w ^= kWordMask;
        memcpy(to + i, &w, 8);
    }
    for (; i < n; ++i)
        to[i] = static_cast<char>(from[i] ^ kLineMask);
}

// The path shown in messages: the resolved entry, or the name itself when it could not be
// resolved (a folder that does not exist).
std::string message_path(const BEntry& entry, const char* name) {
    BPath path;
    if (entry.InitCheck() == B_OK && entry.GetPath(&path) == B_OK && path.Path())
        return path.Path();
    return name ? name : "";
}

void warn(const char* text, const std::string& path) {
    std::string msg = std::string(text) + path;
    show_msg(alert_caption(), msg.c_str(), nullptr, B_WARNING_ALERT);
}

} // namespace

// ---------------------------------------------------------------- TQAndAs

TQAndAs::TQAndAs() : BList(20), format(fmtUnknown) {
    author[0] = '\0';
    title[0] = '\0';
}

TQAndAs::~TQAndAs() {
    Clear();
}

void TQAndAs::Clear() {
    author[0] = '\0';
    title[0] = '\0';
    // Questions in the set's storage are destroyed in place; others came from the heap.
    std::vector<std::pair<const char*, const char*>> own;
    for (const Storage& s : storage)
        if (s.capacity > 0)
            own.emplace_back(s.block->Bytes(), s.block->Bytes() + s.capacity * sizeof(TQAndA));
    std::sort(own.begin(), own.end());
    for (int32 i = CountItems() - 1; i >= 0; --i) {
        auto* qa = static_cast<TQAndA*>(ItemAt(i));
        auto* at = reinterpret_cast<const char*>(qa);
        auto next =
            std::upper_bound(own.begin(), own.end(), std::pair(at, at),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
        if (next != own.begin() && at < std::prev(next)->second)
            qa->~TQAndA();
        else
            delete qa;
    }
    MakeEmpty();
    // The texts go last: the questions' strings borrowed them.
    for (const Storage& s : storage)
        BBlock::Delete(s.block);
    storage.clear();
}

std::pair<TQAndA*, TQAndA*> TQAndAs::NewRoom(size_t expected) {
    // Room for as many as the file is expected to hold, in one block where the guess holds.
    size_t capacity = std::max<size_t>(expected, 16);
    BBlock* block = BBlock::Create(capacity * sizeof(TQAndA));
    if (!block)
        throw std::bad_alloc();
    storage.push_back(Storage{block, capacity});
    auto* first = reinterpret_cast<TQAndA*>(block->Bytes());
    return {first, first + capacity};
}

bool TQAndAs::Load(const char* name) {
    BEntry entry;
    get_entry(name, &entry, BD_APP_DIR);
    std::string path = message_path(entry, name);

    // A FIFO or a device would hold the program or be read without end.
    TTOBFile file;
    off_t size = 0;
    if (file.SetTo(&entry, B_READ_ONLY | B_REGULAR_FILE_ONLY) != B_OK ||
        file.GetSize(&size) != B_OK) {
        warn("問題ファイルを開けません：\n", path);
        return false;
    }
    if (size > kMaxFileSize) {
        warn("問題ファイルが大きすぎます（1 GiB まで）：\n", path);
        return false;
    }
    format = DistinguishFmt(file);
    switch (format) {
    case fmtTxt1:
        // A file that ends before its title or author leaves them empty.
        if (!ReadTxt1Line(file, title))
            title[0] = '\0';
        if (!ReadTxt1Line(file, author))
            author[0] = '\0';
        ReadTxt1QAndAs(file);
        break;
    case fmtBin1:
        if (!ReadBin1Line(file, title))
            title[0] = '\0';
        if (!ReadBin1Line(file, author))
            author[0] = '\0';
        ReadBin1QAndAs(file);
        break;
    default:
        warn("問題ファイルの形式が違います：\n", path);
        return false;
    }
    file.Unset();
    return CountItems() > 0;
}

TQAndAFmt TQAndAs::DistinguishFmt(TTOBFile& file) {
    char line[kLineBufSize];
    file.ReadLine(line, kLineBufSize);
    // The terminating NUL takes part: nothing may follow the seven characters.
    if (memcmp(line, kTxt1Header, sizeof kTxt1Header) == 0)
        return fmtTxt1;
    if (memcmp(line, kBin1Header, sizeof kBin1Header) == 0)
        return fmtBin1;
    return fmtUnknown;
}

// ---------------------------------------------------------------- text form

bool TQAndAs::NextTxt1Line(TTOBFile& file, char* buffer, std::string_view* line) {
    // The line file's ReadValidLine with room for 1023 bytes, without copying the lines.
    for (;;) {
        TTOBFile::LineRead read = file.NextLine(TTOBFile::LineForm(), buffer, kMaxLineBytes + 1);
        if (read.atEnd)
            return false;
        *line = read.bytes.substr(0, read.text);
        if (TTOBFile::IsValidLine(*line))
            return true;
    }
}

bool TQAndAs::ReadTxt1Line(TTOBFile& file, char* buffer) {
    std::string_view line;
    if (!NextTxt1Line(file, buffer, &line))
        return false;
    memmove(buffer, line.data(), line.size());
    buffer[line.size()] = '\0';
    return true;
}

// ---------------------------------------------------------------- dedicated form

bool TQAndAs::NextBin1Line(TTOBFile& file, char* buffer, std::string_view* line) {
    // A line without its terminator at the end of the file is not taken.
    TTOBFile::LineRead read = file.NextLine(kBin1Form, buffer, kMaxLineBytes + 1);
    if (!read.ended)
        return false;
    unmask_into(buffer, read.bytes.data(), read.text);
    *line = std::string_view(buffer, read.text);
    return true;
}

bool TQAndAs::ReadBin1Line(TTOBFile& file, char* buffer) {
    std::string_view line;
    if (!NextBin1Line(file, buffer, &line))
        return false;
    buffer[line.size()] = '\0';
    return true;
}

void TQAndAs::ReadBin1Ivt(char* line) {
    for (; *line != kBin1Terminator; ++line)
        *line = static_cast<char>(*line ^ kLineMask);
    *line = '\0';
}

// ---------------------------------------------------------------- questions of either form

bool TQAndAs::ReadTxt1QAndAs(TTOBFile& file) {
    return ReadQAndAs(file, false);
}

bool TQAndAs::ReadBin1QAndAs(TTOBFile& file) {
    return ReadQAndAs(file, true);
}

// Six lines a question, in the order of either form; each text borrows its bytes from the
// file's block where it ends in place there. The next question is made as soon as one is
// finished, and a line that is not taken is written into a scratch string: the blank line
// between questions then costs no branch that the processor would mispredict.
template <bool Dedicated> struct TQAndAs::QuestionLines {
    TQAndAs* set;
    size_t expected; // questions the file may hold, for the set's storage
    TQAndA* qa = nullptr;
    int field = 0;          // 0 the question, 1-4 the options, 5 the answer
    TQAndA* next = nullptr; // free room in the set's last block of questions
    TQAndA* limit = nullptr;
    BString* scratch = nullptr;

    // The question that the next lines fill.
    [[gnu::always_inline]] void Start() {
        if (next == limit) [[unlikely]] {
            auto room = set->NewRoom(expected);
            next = room.first;
            limit = room.second;
        }
        qa = new (next++) TQAndA;
    }

    [[gnu::always_inline]] void operator()(const TTOBFile::BlockLine& line) {
        // The text form skips blank and comment lines; the dedicated form takes every line
        // but one that the end of the file cut off.
        const bool taken = Dedicated ? line.ended : TTOBFile::IsValidLine(line);
        if (field == 5) [[unlikely]] {
            if (!taken)
                return;
            qa->answer = line.length == 1 && line.text[0] >= '0' && line.text[0] <= '9'
                             ? line.text[0] - '0'
                             : parse_answer(std::string_view(line.text, line.length));
            set->AddItem(qa);
            field = 0;
            Start();
            return;
        }
        BString* s = field == 0 ? &qa->ques : &qa->options[field - 1];
        s = taken ? s : scratch;
        // Each field is filled once, in a question just made, and the scratch string only
        // ever borrows: none of them holds bytes of its own here.
        if (line.inPlace) [[likely]]
            s->BorrowAnew(line.text, static_cast<int32>(line.length));
        else if (taken)
            s->SetToBytes(line.text, line.length);
        field += taken;
    }
};

bool TQAndAs::ReadQAndAs(TTOBFile& file, bool dedicated) {
    size_t want = 0;
    BBlock* block = file.NewRestBlock(&want);
    if (!block)
        throw std::bad_alloc();
    // Kept until the questions are gone: their strings borrow from it.
    storage.push_back(Storage{block, 0});
    // Shaped like the shipped sets and the benchmark's: about 200 bytes a question.
    const size_t expected = want / 128 + 1;
    int32 before = CountItems();
    // The list's room in one piece: grown a step at a time, a large file's list was
    // allocated and copied again a dozen times, each time into fresh pages.
    if (expected < static_cast<size_t>(INT32_MAX - before))
        MakeRoomFor(before + static_cast<int32>(expected));
    BString scratch;
    auto read = [&](auto lines, const TTOBFile::LineForm& form) {
        lines.scratch = &scratch;
        lines.Start();
        file.ReadLines(block, want, form, kMaxLineBytes, lines);
        // A file that ends inside a question leaves the missing fields empty and the answer 0;
        // a question not begun is no question (it holds nothing of its own to free).
        if (lines.field > 0)
            AddItem(lines.qa);
        else
            lines.qa->~TQAndA();
    };
    if (dedicated)
        read(QuestionLines<true>{this, expected}, kBin1Form);
    else
        read(QuestionLines<false>{this, expected}, TTOBFile::LineForm());
    return CountItems() > before;
}

// ---------------------------------------------------------------- writing

bool TQAndAs::Save(const char* name, TQAndAFmt fmt) {
    BEntry entry;
    get_entry(name, &entry, BD_APP_DIR);
    std::string path = message_path(entry, name);

    // Only a look: a save that fails must not leave an empty file where there was none.
    if (entry.Exists()) {
        std::string text = "出力ファイル\n" + path + "は既に存在します。上書きしてよろしいですか？";
        auto* alert = new BAlert(alert_caption(), text.c_str(), "いいえ", "はい", nullptr,
                                 B_WIDTH_AS_USUAL, B_WARNING_ALERT);
        if (alert->Go() != 1)
            return false;
    }

    // The new bytes go to a temporary file beside the target, which replaces the old file
    // only once it is whole and on disk.
    TTOBFile file;
    if (file.SetTo(&entry, B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE | B_REPLACE_ATOMICALLY) !=
        B_OK) {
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

bool TQAndAs::WriteHeader(TTOBFile& file, const char* header) {
    file.WriteLine(header);
    return true;
}

void TQAndAs::WriteBin1Ivt(char* text) {
    for (; *text != '\0'; ++text)
        *text = static_cast<char>(*text ^ kLineMask);
}

bool TQAndAs::WriteBin1Line(TTOBFile& file, const char* text) {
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

bool TQAndAs::WriteBin1QAndA(TTOBFile& file, TQAndA* qa) {
    return WriteQAndA(file, qa, &TQAndAs::WriteBin1Line, true);
}

bool TQAndAs::WriteTxt1Line(TTOBFile& file, const char* text) {
    std::string line(text, strnlen(text, kMaxLineBytes));
    file.WriteLine(line.c_str());
    return true;
}

bool TQAndAs::WriteTxt1QAndA(TTOBFile& file, TQAndA* qa) {
    return WriteQAndA(file, qa, &TQAndAs::WriteTxt1Line, false);
}

bool TQAndAs::WriteQAndA(TTOBFile& file, const TQAndA* qa,
                         bool (TQAndAs::*writeLine)(TTOBFile&, const char*),
                         bool firstCharOfAnswer) {
    (this->*writeLine)(file, qa->ques.String());
    for (const BString& option : qa->options)
        (this->*writeLine)(file, option.String());
    char answer[16];
    snprintf(answer, sizeof answer, "%d", static_cast<int>(qa->answer));
    if (firstCharOfAnswer)
        answer[1] = '\0';
    (this->*writeLine)(file, answer);
    return true;
}
