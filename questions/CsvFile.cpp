/*
 * Converts question sets from and to spreadsheet text, comma or tab separated. Load reads a file
 * and hands its bytes to Read, which runs Decode (to UTF-8), then Split (into rows), and then
 * takes each row as title, author, headings or, through TakeQuestion, a question. Faults in the
 * contents are collected by Report instead of stopping at the first, so the set may be partly
 * filled when Read returns false. Titles, authors, encoding and delimiter have to be chosen before
 * reading. Format and Save go the other way, and TextFormProblems uses the row numbers the last
 * Read left behind.
 */
#include "questions/CsvFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "app/DeskTools.h"
#include "app/Identity.h"
#include "platform/InterfaceKit.h"
#include "platform/StorageKit.h"
#include "platform/support/Sheet.h"
#include "questions/QAndAs.h"
#include "questions/StrFuncs.h"

namespace {

const char kBom[] = "\xEF\xBB\xBF";
const char kTitleKey[] = "#タイトル";
const char kAuthorKey[] = "#作者";
// In the order of the sheet, so column k is at index k - 1. Format writes them as the heading row
// and column_name puts them into messages.
const char* const kHeadings[] = {"問題", "選択肢1", "選択肢2", "選択肢3", "選択肢4", "正解"};
// A sheet larger than any question file is not read.
constexpr off_t kMaxSheetSize = off_t(1) << 30;

// ASCII letters folded, for the English names of the title and author rows and headings.
std::string folded(std::string_view s) {
    // Going byte by byte does no harm to Japanese text: in UTF-8 the bytes of other than ASCII
    // characters are 0x80 and up, outside A to Z.
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Without blanks and ideographic spaces at either end.
std::string_view trimmed(std::string_view s) {
    // Gives the number of bytes to cut: 1 for a space or tab, 3 for an ideographic space (E3 80 80
    // in UTF-8), 0 when there is nothing to cut, which ends the loop below. An empty view gives 0
    // too.
    auto blank_at_front = [&] {
        if (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
            return size_t(1);
        return s.substr(0, 3) == "\xE3\x80\x80" ? size_t(3) : size_t(0);
    };
    auto blank_at_back = [&] {
        if (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
            return size_t(1);
        return s.size() >= 3 && s.substr(s.size() - 3) == "\xE3\x80\x80" ? size_t(3) : size_t(0);
    };
    for (size_t n; (n = blank_at_front()) > 0;)
        s.remove_prefix(n);
    for (size_t n; (n = blank_at_back()) > 0;)
        s.remove_suffix(n);
    return s;
}

// One telling cell is enough, the first or the sixth, so the choice columns may be named freely.
// The whole cell has to match once trimmed and folded: "Question" counts, "Question 1" does not.
bool is_heading_row(const std::vector<std::string>& f) {
    auto is = [&](size_t k, std::initializer_list<const char*> names) {
        if (k >= f.size())
            return false;
        std::string v = folded(trimmed(f[k]));
        for (const char* n : names)
            if (v == n)
                return true;
        return false;
    };
    return is(0, {"問題", "問題文", "設問", "質問", "question"}) ||
           is(5, {"正解", "答え", "解答", "正答", "answer"});
}

// The number of the right choice, 1-4, in ASCII or full-width digits; 0 for another number,
// -1 for what is no number.
int answer_of(std::string_view field) {
    std::string_view v = trimmed(field);
    if (v.empty())
        return -1;
    long long n = 0;
    bool digits = true;
    for (size_t i = 0; i < v.size() && digits;) {
        if (v[i] >= '0' && v[i] <= '9') {
            // Held at 1000 so that a long run of digits cannot overflow and still lands outside
            // 1-4: "99999" goes 9, 99, 999, 1000, 1000 and gives 0. Leading zeros do no harm, so
            // "04" gives 4.
            n = std::min(n * 10 + (v[i] - '0'), 1000LL);
            i += 1;
        } else if (v.substr(i, 2) == "\xEF\xBC" && i + 2 < v.size() &&
                   static_cast<unsigned char>(v[i + 2]) >= 0x90 &&
                   static_cast<unsigned char>(v[i + 2]) <= 0x99) {
            // The full-width digits are EF BC 90 to EF BC 99 in UTF-8, so the third byte less 0x90
            // is the value: EF BC 93 is 3.
            n = std::min(n * 10 + (static_cast<unsigned char>(v[i + 2]) - 0x90), 1000LL);
            i += 3;
        } else {
            digits = false;
        }
    }
    // One character that is no digit spoils the whole field: "2." and "-1" give -1, while "7"
    // gives 0. The two results are kept apart because TakeQuestion words them differently, and
    // because Read takes a row for headings only when this gives -1.
    if (!digits)
        return -1;
    return n >= 1 && n <= 4 ? static_cast<int>(n) : 0;
}

std::string column_name(int32 column, bool japanese) {
    static const char* const en[] = {"question", "choice 1", "choice 2",
                                     "choice 3", "choice 4", "answer"};
    // Columns past the sixth have no name, and Describe then gives the number alone.
    if (column < 1 || column > 6)
        return "";
    return japanese ? kHeadings[column - 1] : en[column - 1];
}

// The rows before `at` in decoded text, plus one: the row that holds it.
int32 row_at(const std::string& text, size_t at) {
    // In "a\nb\nc" offset 4 is the c, with two line feeds before it, so the row is 3. Line feeds
    // inside quoted fields count as well, since this works on text not yet split.
    return static_cast<int32>(
               std::count(text.begin(), text.begin() + std::min(at, text.size()), '\n')) +
           1;
}

// Blanks at either end are quoted too: many readers drop them from a bare field.
bool quoted_needed(const std::string& f, char delimiter) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    // Only the delimiter in use counts, so a comma needs no quotes in a tab-separated file.
    return f.find_first_of(std::string("\"\r\n") + delimiter) != std::string::npos ||
           (!f.empty() && (blank(f.front()) || blank(f.back())));
}

void add_field(std::string* out, const std::string& f, char delimiter) {
    if (!quoted_needed(f, delimiter)) {
        *out += f;
        return;
    }
    *out += '"';
    // A quote inside the field is written twice: a"b becomes "a""b".
    for (char c : f) {
        if (c == '"')
            *out += '"';
        *out += c;
    }
    *out += '"';
}

} // namespace

TCsvFile::TCsvFile() = default;

bool TCsvFile::IsSheetName(const char* name) {
    std::string n = folded(name ? name : "");
    auto ends = [&](const char* ext) {
        size_t k = strlen(ext);
        // The name has to be longer than the extension, so a file called just ".csv" is no sheet.
        return n.size() > k && n.compare(n.size() - k, k, ext) == 0;
    };
    return ends(".csv") || ends(".tsv");
}

char TCsvFile::DelimiterFor(const char* name) {
    std::string n = folded(name ? name : "");
    // Whatever does not end in .tsv gets a comma, a null name included.
    return n.size() > 4 && n.compare(n.size() - 4, 4, ".tsv") == 0 ? '\t' : ',';
}

bool TCsvFile::StartsAsQuestionFile(const char* path) {
    BFile file(path, B_READ_ONLY | B_REGULAR_FILE_ONLY);
    char head[5];
    // All five bytes are needed. A file that is shorter or cannot be opened gives false, with no
    // message.
    return file.InitCheck() == B_OK && file.Read(head, 5) == 5 && memcmp(head, "KWQA$", 5) == 0;
}

void TCsvFile::SetTitle(const std::string& title) {
    fTitle = title;
    // Kept apart from the text, so that even an empty title set by the caller wins over the
    // sheet's title row and the fallback.
    fTitleGiven = true;
}

void TCsvFile::SetAuthor(const std::string& author) {
    fAuthor = author;
    fAuthorGiven = true;
}

int32 TCsvFile::QuestionRow(int32 index) const {
    // Rows count from 1, so 0 can mean that there is none. The index counts the questions taken by
    // the last Read.
    return index >= 0 && static_cast<size_t>(index) < fQuestionRows.size() ? fQuestionRows[index]
                                                                           : 0;
}

void TCsvFile::Report(int32 row, int32 column, std::string en, std::string ja) {
    fProblems.push_back(TSheetProblem{row, column, std::move(en), std::move(ja)});
}

// Puts the place before the message and leaves out whatever is 0: row 3, column 6 reads "row 3,
// column 6 (answer): ...", and a problem with neither is the message alone. With `withRow` false
// the row is left out even when known.
std::string TCsvFile::Describe(const TSheetProblem& p, bool japanese, bool withRow) {
    std::string where;
    if (japanese) {
        if (p.row > 0 && withRow)
            where = std::to_string(p.row) + " 行目";
        if (p.column > 0) {
            where += (where.empty() ? "" : " ") + std::to_string(p.column) + " 列目";
            std::string name = column_name(p.column, true);
            if (!name.empty())
                where += "（" + name + "）";
        }
        return where.empty() ? p.ja : where + "：" + p.ja;
    }
    if (p.row > 0 && withRow)
        where = "row " + std::to_string(p.row);
    if (p.column > 0) {
        where += (where.empty() ? "column " : ", column ") + std::to_string(p.column);
        std::string name = column_name(p.column, false);
        if (!name.empty())
            where += " (" + name + ")";
    }
    return where.empty() ? p.en : where + ": " + p.en;
}

// ---------------------------------------------------------------- reading

bool TCsvFile::Decode(const std::string& bytes, std::string* text) {
    // Set before any check, so it tells the encoding that was tried even when decoding fails.
    fFound = fEncoding;
    std::string_view in(bytes);
    const char* from = nullptr;
    // The order matters. The UTF-16 marks are looked for before the UTF-8 test, because FF and FE
    // are not valid in UTF-8 and such a file would end up as CP932. Plain ASCII passes as UTF-8.
    // CP932 is what remains, and only the conversion below shows whether the bytes fit it.
    if (fEncoding == encAuto) {
        if (in.substr(0, 3) == kBom)
            fFound = encUtf8;
        else if (in.substr(0, 2) == "\xFF\xFE" || in.substr(0, 2) == "\xFE\xFF")
            fFound = encUtf16;
        else if (first_invalid_utf8(in.data(), static_cast<long>(in.size())) < 0)
            fFound = encUtf8;
        else
            fFound = encCp932;
    }
    switch (fFound) {
    case encUtf16:
        from = "UTF-16"; // the byte-order mark says which end first, and is dropped
        break;
    case encCp932:
        from = "CP932";
        break;
    default: {
        // Left in place, the mark would stick to the first cell, and a "#title" there would not be
        // recognized.
        if (in.substr(0, 3) == kBom)
            in.remove_prefix(3);
        long bad = first_invalid_utf8(in.data(), static_cast<long>(in.size()));
        if (bad >= 0) {
            Report(row_at(std::string(in), static_cast<size_t>(bad)), 0,
                   "not UTF-8 (give --encoding=cp932 for a Shift_JIS file)",
                   "UTF-8 ではない文字があります");
            return false;
        }
        text->assign(in);
        return true;
    }
    }

    text->clear();
    sheet::Converted converted = sheet::to_utf8(in, from, text);
    if (converted == sheet::Converted::unknownCharset) {
        Report(0, 0, std::string("this system cannot convert from ") + from,
               std::string("この環境では ") + from + " の文字を変換できません");
        return false;
    }
    bool ok = converted == sheet::Converted::whole;
    if (!ok) {
        // The row is counted in the text converted so far, whose end stands for the place of the
        // fault.
        int32 row = row_at(*text, text->size());
        if (fEncoding == encAuto)
            Report(row, 0, "neither UTF-8 nor Shift_JIS (CP932): a byte that is no character",
                   "UTF-8 でも Shift_JIS でもない文字があります");
        else
            Report(row, 0, std::string("a byte that is no character in ") + from,
                   std::string(from) + " の文字ではないバイトがあります");
        return false;
    }
    if (fFound == encCp932 && text->compare(0, 3, kBom) == 0)
        text->erase(0, 3);
    return true;
}

bool TCsvFile::Split(const std::string& text, std::vector<Row>* rows) {
    sheet::Rows split;
    // A delimiter of 0 means none was chosen. Load picks one by the file name before it gets here;
    // a direct call of Read falls back to the comma.
    sheet::SplitFault fault = sheet::split(text, fDelimiter ? fDelimiter : ',', &split);
    switch (fault.kind) {
    case sheet::SplitFault::none:
        break;
    case sheet::SplitFault::strayQuote:
        Report(fault.row, fault.column,
               "a double quote in the middle of a field: a field that holds one is "
               "enclosed in double quotes, with each of its own doubled (\"\")",
               "フィールドの途中に \" があります。\" を含むフィールドは \" で囲み、中の \" は "
               "\"\" と二つ重ねて下さい");
        break;
    case sheet::SplitFault::unclosedQuote:
        Report(fault.row, fault.column, "a double quote opens this field and none closes it",
               "このフィールドを開く \" が閉じられていません");
        break;
    case sheet::SplitFault::noMemory:
        Report(fault.row, 0, "out of memory", "メモリが足りません");
        break;
    }
    // Rows are handed on after a fault too, so Read can check them and list their problems
    // together with this one.
    for (auto& r : split)
        rows->push_back(Row{r.first, std::move(r.second)});
    return fault.kind == sheet::SplitFault::none;
}

// Stops at the first fault, so a field gives at most one problem here.
bool TCsvFile::CheckField(int32 row, int32 column, const std::string& field) {
    if (field.find_first_of("\r\n") != std::string::npos) {
        Report(row, column,
               "a line break inside the field: a line of a question file cannot hold one",
               "フィールドの中に改行があります（問題ファイルの行には入りません）");
        return false;
    }
    if (field.find('\0') != std::string::npos) {
        Report(row, column, "a NUL byte inside the field", "フィールドの中に NUL 文字があります");
        return false;
    }
    // The limit is on bytes, not characters: 341 kana of three bytes each make 1023 and pass, 342
    // make 1026 and do not.
    if (field.size() > kMaxField) {
        Report(row, column,
               std::to_string(field.size()) +
                   " bytes in UTF-8: a line of a question file holds at most 1023",
               "UTF-8 で " + std::to_string(field.size()) +
                   " バイトあります（問題ファイルの行は 1023 バイトまで）");
        return false;
    }
    return true;
}

bool TCsvFile::TakeQuestion(const Row& row, TQAndAs* set) {
    const auto& f = row.fields;
    size_t used = f.size();
    // A spreadsheet pads every row to the widest one: empty cells after the sixth are none.
    while (used > 6 && f[used - 1].empty())
        --used;
    // Only empty cells after the sixth were taken off, so a filled seventh cell still makes the
    // row too long, and one with an empty fifth cell keeps its six.
    if (used != 6) {
        std::string n = std::to_string(used);
        if (used < 6)
            Report(row.number, 0,
                   n + " fields; a question has 6: the question, choices 1-4 and the number of "
                       "the right choice",
                   n + " 列しかありません。問題、選択肢1～4、正解の番号の 6 列にして下さい");
        else
            Report(row.number, 0,
                   n + " fields; a question has 6: the question, choices 1-4 and the number of "
                       "the right choice",
                   n + " 列あります。問題、選択肢1～4、正解の番号の 6 列にして下さい");
        return false;
    }
    bool ok = true;
    // CheckField stands before `&& ok` so that it runs for all six fields, even after one has
    // failed.
    for (int k = 0; k < 6; ++k)
        ok = CheckField(row.number, k + 1, f[k]) && ok;
    int answer = answer_of(f[5]);
    if (answer < 0) {
        Report(row.number, 6, "'" + f[5] + "' is not a number 1-4",
               "「" + f[5] + "」は 1～4 の数ではありません");
        ok = false;
    } else if (answer == 0) {
        Report(row.number, 6, f[5] + " is outside 1-4", f[5] + " は 1～4 の範囲外です");
        ok = false;
    }
    if (!ok)
        return false;
    // Made only once every check has passed, so a faulty row adds nothing to the set.
    auto* qa = new TQAndA;
    // CheckField has refused NUL bytes, so handing over c_str() cuts nothing off.
    qa->ques = f[0].c_str();
    for (int k = 0; k < 4; ++k)
        qa->options[k] = f[k + 1].c_str();
    // The answer counts from 1 as in the sheet, while options count from 0: answer 1 means
    // options[0].
    qa->answer = answer;
    set->AddItem(qa);
    // Has to stay in step with AddItem above, since QuestionRow and TextFormProblems find a
    // question's row by its index.
    fQuestionRows.push_back(row.number);
    return true;
}

bool TCsvFile::Read(const std::string& bytes, TQAndAs* set) {
    // What the last Read left is dropped, but the set is not emptied: questions are added to those
    // it already holds.
    fProblems.clear();
    fQuestionRows.clear();
    fTitleRow = fAuthorRow = 0;
    std::string text;
    std::vector<Row> rows;
    // A failure does not return here. After a failed Decode there are no rows and the loop below
    // does nothing; after a failed Split the rows that were found are still checked.
    bool whole = Decode(bytes, &text);
    if (whole)
        whole = Split(text, &rows);

    std::string title = fTitle, author = fAuthor;
    int32 titleRow = 0, authorRow = 0;
    bool leading = true; // before the headings and the first question
    for (const Row& row : rows) {
        const auto& f = row.fields;
        // Skipped without ending the leading part, so blank rows may stand between the title, the
        // author and the headings.
        if (std::all_of(f.begin(), f.end(), [](const std::string& s) { return s.empty(); }))
            continue;
        if (leading && f.size() >= 1) {
            std::string key = folded(trimmed(f[0]));
            bool isTitle = key == kTitleKey || key == "#title";
            bool isAuthor = key == kAuthorKey || key == "#author";
            // Cells after the second have to be empty, so a full question whose text happens to be
            // "#title" stays a question. The min keeps the start within a row of one cell.
            bool rest = std::all_of(f.begin() + std::min<size_t>(2, f.size()), f.end(),
                                    [](const std::string& s) { return s.empty(); });
            if ((isTitle || isAuthor) && rest) {
                std::string value = f.size() > 1 ? f[1] : std::string();
                if (!CheckField(row.number, 2, value))
                    continue;
                // When the caller has set a title, the sheet's row is still used up, or it would
                // be taken for a faulty question. If a key comes twice, the later row wins.
                if (isTitle && !fTitleGiven) {
                    title = value;
                    titleRow = row.number;
                } else if (isAuthor && !fAuthorGiven) {
                    author = value;
                    authorRow = row.number;
                }
                continue;
            }
            // A number in the sixth cell outweighs a heading word, so a question whose whole text
            // is "質問" with the answer 2 is kept as a question.
            if (is_heading_row(f) && (f.size() < 6 || answer_of(f[5]) < 0)) {
                leading = false;
                continue;
            }
        }
        // From here on a "#title" row gets no special treatment and is checked as a question.
        leading = false;
        TakeQuestion(row, set);
    }

    // A title row with an empty value sets titleRow as well, so the fallback serves only when the
    // sheet has no usable title row and the caller gave none.
    if (!fTitleGiven && titleRow == 0)
        title = fFallbackTitle;
    // Values from the caller and the fallback have not been through CheckField, so they are
    // checked here. The length 3 is given because the searched characters include a NUL, where a
    // plain literal would end.
    for (auto* given : {&title, &author}) {
        if (given->size() > kMaxField ||
            given->find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
            bool isTitle = given == &title;
            Report(0, 0,
                   std::string(isTitle ? "the title" : "the author") +
                       " holds a line break or more than 1023 bytes",
                   std::string(isTitle ? "タイトル" : "作者名") +
                       "に改行があるか、1023 バイトを超えています");
            given->clear();
        }
    }
    // strncpy writes no terminator when the text fills the whole length, hence the explicit one at
    // index kMaxField; both arrays need kMaxField + 1 bytes.
    strncpy(set->title, title.c_str(), kMaxField);
    set->title[kMaxField] = '\0';
    strncpy(set->author, author.c_str(), kMaxField);
    set->author[kMaxField] = '\0';
    fTitleRow = titleRow;
    fAuthorRow = authorRow;
    // Reported only when nothing else explains the empty set; rows that failed have given their
    // own reasons.
    if (whole && set->CountItems() == 0 && fProblems.empty())
        Report(0, 0, "no question rows", "問題の行がありません");
    std::stable_sort(
        fProblems.begin(), fProblems.end(), [](const TSheetProblem& a, const TSheetProblem& b) {
            // Row 0 means the whole file and sorts last: rows 0, 5, 2 come out as 2, 5, 0. Sorting
            // is needed because a fault from Split is reported before the rows ahead of it are
            // checked, and a stable sort keeps the columns of one row in order.
            auto key = [](const TSheetProblem& p) { return p.row > 0 ? p.row : INT32_MAX; };
            return key(a) < key(b);
        });
    return fProblems.empty();
}

bool TCsvFile::Load(const char* name, TQAndAs* set) {
    BEntry entry;
    get_entry(name, &entry, BD_APP_DIR);
    BPath path;
    std::string shown = entry.GetPath(&path) == B_OK && path.Path() ? path.Path() : name;
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole name is the leaf.
    std::string leaf = shown.substr(shown.rfind('/') + 1);
    // Cuts the last extension only: "quiz.v2.csv" gives "quiz.v2". A name whose only dot comes
    // first is kept whole, as is one without a dot.
    if (fFallbackTitle.empty())
        fFallbackTitle = leaf.substr(0, leaf.rfind('.') == 0 ? leaf.size() : leaf.rfind('.'));
    if (!fDelimiter)
        fDelimiter = DelimiterFor(leaf.c_str());

    BFile file(shown.c_str(), B_READ_ONLY | B_REGULAR_FILE_ONLY);
    off_t size = 0;
    // Trouble with the file itself is shown in a box here, while faults in its contents are only
    // collected for the caller to show.
    if (file.InitCheck() != B_OK || file.GetSize(&size) != B_OK) {
        show_msg(alert_caption(), ("問題ファイルを開けません：\n" + shown).c_str(), nullptr,
                 B_WARNING_ALERT);
        return false;
    }
    if (size > kMaxSheetSize) {
        show_msg(alert_caption(), ("問題ファイルが大きすぎます（1 GiB まで）：\n" + shown).c_str(),
                 nullptr, B_WARNING_ALERT);
        return false;
    }
    std::string bytes;
    char block[65536];
    ssize_t n;
    // Bounded also when the file grows while it is read.
    while ((n = file.Read(block, sizeof block)) > 0 &&
           bytes.size() <= static_cast<size_t>(kMaxSheetSize))
        bytes.append(block, static_cast<size_t>(n));
    // The loop ends at the end of the file, on a read error or past the limit; `n` and the size
    // tell the last two from the first.
    if (n < 0 || bytes.size() > static_cast<size_t>(kMaxSheetSize)) {
        show_msg(alert_caption(), ("問題ファイルを開けません：\n" + shown).c_str(), nullptr,
                 B_WARNING_ALERT);
        return false;
    }
    return Read(bytes, set);
}

// ---------------------------------------------------------------- the text form's limits

std::vector<TSheetProblem> TCsvFile::TextFormProblems(const TQAndAs& set) const {
    std::vector<TSheetProblem> out;
    // The rows are of use only while the set has as many questions as the last Read took.
    // Otherwise the set came from elsewhere or has changed, and questions are named by number
    // instead.
    bool fromRows = fQuestionRows.size() == static_cast<size_t>(set.CountItems());
    // Adds a problem for a text that is empty or has a slash among its first two bytes: "/a" and
    // "1/2" are reported, "12/3" is not. Only the first reason that fits is given.
    auto check = [&](const char* text, int32 row, int32 column, const std::string& what,
                     const std::string& whatJa, const std::string& how = "") {
        std::string_view t(text);
        const char* en = nullptr;
        const char* ja = nullptr;
        if (t.empty()) {
            en = "is empty";
            ja = "が空です";
        } else if (t[0] == '/' || (t.size() > 1 && t[1] == '/')) {
            en = "has '/' as its first or second byte";
            ja = "の 1 バイト目か 2 バイト目が「/」です";
        }
        if (!en)
            return;
        out.push_back(TSheetProblem{
            row, column,
            what + " " + en + ": the text form skips such a line (the dedicated form keeps it)" +
                how,
            whatJa + ja + "（テキスト形式ではその行が読み飛ばされます。専用形式なら保てます）"});
    };
    // A title taken from the sheet is placed in column 2 of its row; one from elsewhere gets 0 for
    // both, which Describe prints with no place.
    check(set.Title(), fTitleRow, fTitleRow ? 2 : 0, "the title", "タイトル",
          "; name it with --title or a row #タイトル,TITLE");
    check(set.Author(), fAuthorRow, fAuthorRow ? 2 : 0, "the author", "作者名",
          "; name it with --author or a row #作者,AUTHOR");
    for (int32 i = 0; i < set.CountItems(); ++i) {
        const auto* qa = static_cast<const TQAndA*>(set.ItemAt(i));
        std::string q = "question " + std::to_string(i + 1);
        std::string qj = "問題 " + std::to_string(i + 1) + " の";
        int32 row = fromRows ? fQuestionRows[i] : 0;
        check(qa->ques.String(), row, fromRows ? 1 : 0, fromRows ? "the field" : q + "'s text",
              fromRows ? "フィールド" : qj + "問題文");
        // The question's text is column 1, so options[k] is in column k + 2.
        for (int k = 0; k < 4; ++k)
            check(qa->options[k].String(), row, fromRows ? k + 2 : 0,
                  fromRows ? "the field" : q + "'s choice " + std::to_string(k + 1),
                  fromRows ? "フィールド" : qj + "選択肢" + std::to_string(k + 1));
    }
    return out;
}

// ---------------------------------------------------------------- writing

std::string TCsvFile::Format(const TQAndAs& set, char delimiter) {
    // The mark at the start lets Decode settle on UTF-8 without testing the text.
    std::string out = kBom;
    auto row = [&](std::initializer_list<std::string> fields) {
        bool first = true;
        for (const std::string& f : fields) {
            if (!first)
                out += delimiter;
            first = false;
            add_field(&out, f, delimiter);
        }
        out += "\r\n";
    };
    row({kTitleKey, set.Title()});
    row({kAuthorKey, set.Author()});
    // Read knows this row by "問題" in the first cell or "正解" in the sixth, and is_heading_row
    // spells these words out again. A heading changed in kHeadings has to be added there too.
    row({kHeadings[0], kHeadings[1], kHeadings[2], kHeadings[3], kHeadings[4], kHeadings[5]});
    for (int32 i = 0; i < set.CountItems(); ++i) {
        const auto* qa = static_cast<const TQAndA*>(set.ItemAt(i));
        row({qa->ques.String(), qa->options[0].String(), qa->options[1].String(),
             qa->options[2].String(), qa->options[3].String(), std::to_string(qa->answer)});
    }
    return out;
}

bool TCsvFile::Save(const char* name, const TQAndAs& set, char delimiter) {
    BEntry entry;
    get_entry(name, &entry, BD_APP_DIR);
    BPath path;
    std::string shown = entry.GetPath(&path) == B_OK && path.Path() ? path.Path() : name;
    if (entry.Exists()) {
        std::string text =
            "出力ファイル\n" + shown + "は既に存在します。上書きしてよろしいですか？";
        auto* alert = new BAlert(alert_caption(), text.c_str(), "いいえ", "はい", nullptr,
                                 B_WIDTH_AS_USUAL, B_WARNING_ALERT);
        // Go gives the index of the chosen button: 0 is "いいえ", 1 is "はい". Anything but 1 leaves
        // the existing file as it is, and the caller gets false as after a failed write.
        if (alert->Go() != 1)
            return false;
    }
    std::string bytes = Format(set, delimiter);
    // The new contents take the file's place at Commit. The checks run in order and stop at the
    // first failure, so after a short or failed write Commit is not reached.
    BFile file(&entry, B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE | B_REPLACE_ATOMICALLY);
    if (file.InitCheck() != B_OK ||
        file.Write(bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        file.Commit() != B_OK) {
        show_msg(alert_caption(), ("問題ファイルを作成できません：\n" + shown).c_str(), nullptr,
                 B_WARNING_ALERT);
        return false;
    }
    return true;
}
