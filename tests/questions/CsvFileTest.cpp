// Sheets as spreadsheet programs and editors write them: their character sets, RFC 4180's
// quoting, what is refused (with its row and column), and the way back out as CSV.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/testing/Testing.h"
#include "questions/CsvFile.h"
#include "questions/QAndAs.h"
#include "tests/support/TestUtil.h"

using namespace testing_seams;

namespace {

using Fields = std::vector<std::string>; // question, choices 1-4, answer

// Flattens a set into plain rows so that EXPECT_EQ can compare a whole set at once and print it
// when it differs. The answer is written from the stored number, so a full-width ４ in a sheet is
// expected back as "4".
std::vector<Fields> fields_of(const TQAndAs& set) {
    std::vector<Fields> out;
    for (int32 i = 0; i < set.CountItems(); ++i) {
        const auto* qa = static_cast<const TQAndA*>(set.ItemAt(i));
        out.push_back({qa->ques.String(), qa->options[0].String(), qa->options[1].String(),
                       qa->options[2].String(), qa->options[3].String(),
                       std::to_string(qa->answer)});
    }
    return out;
}

// Keeps the set together with the reader that filled it, so a test can still look at the problems,
// the encoding and the questions after the read, whether it succeeded or not.
struct Read {
    std::unique_ptr<TQAndAs> set = std::make_unique<TQAndAs>();
    TCsvFile sheet;
    bool ok = false;

    std::vector<Fields> All() const { return fields_of(*set); }
};

// Delimiter, encoding and fallback title are set before the bytes are read. The fallback 名無し is
// then the title a test expects whenever the sheet has no title row.
std::unique_ptr<Read> read(const std::string& bytes, char delimiter = ',',
                           TSheetEncoding encoding = encAuto) {
    auto r = std::make_unique<Read>();
    r->sheet.SetDelimiter(delimiter);
    r->sheet.SetEncoding(encoding);
    r->sheet.SetFallbackTitle("名無し");
    r->ok = r->sheet.Read(bytes, r->set.get());
    return r;
}

// One English line per problem, streamed into failed expectations so that the log says which rows
// were refused.
std::string problems_of(const TCsvFile& sheet) {
    std::string all;
    for (const TSheetProblem& p : sheet.Problems())
        all += TCsvFile::Describe(p, false) + "\n";
    return all;
}

// Counts as a row of its own: a question directly below it is row 2. It ends in CR LF while
// several cases go on with LF rows, so mixed line ends are read too.
const std::string kHeadings = "問題,選択肢1,選択肢2,選択肢3,選択肢4,正解\r\n";

TEST(CsvFile, ReadsSheetsAsSpreadsheetProgramsAndEditorsWriteThem) {
    // The UTF-16 case gives its length, 28 bytes, because a plain literal would end at the first
    // NUL, just after "q". Its literal is also split before "1\0": written together, \0 and 1
    // would become the single octal escape \01.
    struct Row {
        const char* what;
        std::string bytes;
        char delimiter;
        TSheetEncoding found;
        std::string title, author;
        std::vector<Fields> questions;
    } rows[] = {
        {"headings, no byte-order mark, LF",
         "問題,選択肢1,選択肢2,選択肢3,選択肢4,正解\n首都は？,東京,大阪,京都,札幌,1\n",
         ',',
         encUtf8,
         "名無し",
         "",
         {{"首都は？", "東京", "大阪", "京都", "札幌", "1"}}},
        {"byte-order mark, no headings, CR LF, empty trailing lines",
         "\xEF\xBB\xBFq1,a,b,c,d,2\r\nq2,e,f,g,h,4\r\n\r\n\r\n",
         ',',
         encUtf8,
         "名無し",
         "",
         {{"q1", "a", "b", "c", "d", "2"}, {"q2", "e", "f", "g", "h", "4"}}},
        {"title and author rows, cells padded to the widest row, an empty row between",
         "#タイトル,世界の首都,,,,\r\n#作者,山田,,,,\r\n" + kHeadings +
             ",,,,,\r\nq,a,b,c,d,3,,\r\n\r\nr,e,f,g,h,４\r\n",
         ',',
         encUtf8,
         "世界の首都",
         "山田",
         {{"q", "a", "b", "c", "d", "3"}, {"r", "e", "f", "g", "h", "4"}}},
        {"quoted commas, doubled quotes, blanks kept",
         "\"a, b\",\"say \"\"hi\"\"\",\" x \",\"\"\"\",\"c,\"\"d\"\"\", 2 \n",
         ',',
         encUtf8,
         "名無し",
         "",
         {{"a, b", "say \"hi\"", " x ", "\"", "c,\"d\"", "2"}}},
        // 表, ソ and 能 end in 0x5C, the backslash's byte; ① and ～ exist only in CP932.
        {"Shift_JIS as Windows writes it",
         "\x96\xE2\x91\xE8,\x91\x49\x91\xF0\x8E\x88\x31,b,c,d,\x90\xB3\x89\xF0\r\n"
         "\x95\x5C\x82\xCD\x81\x48,\x83\x5C\x81\x5B\x83\x58,\x94\x5C,\x87\x40\x81\x60,C:\x5Cq,"
         "\x32\r\n",
         ',',
         encCp932,
         "名無し",
         "",
         {{"表は？", "ソース", "能", "①～", "C:\\q", "2"}}},
        {"TSV with a quoted tab",
         "問題\t選択肢1\t選択肢2\t選択肢3\t選択肢4\t正解\nq\t\"a\tb\"\tc, d\te\tf\t1\n",
         '\t',
         encUtf8,
         "名無し",
         "",
         {{"q", "a\tb", "c, d", "e", "f", "1"}}},
        {"UTF-16 with its byte-order mark, as a spreadsheet's Unicode text",
         std::string("\xFF\xFEq\0\t\0a\0\t\0b\0\t\0c\0\t\0d\0\t\0"
                     "1\0\r\0\n\0",
                     28),
         '\t',
         encUtf16,
         "名無し",
         "",
         {{"q", "a", "b", "c", "d", "1"}}},
        {"'1/2' and an empty field read as they are",
         "1/2 は？,0.5,,1/2,2,1\n",
         ',',
         encUtf8,
         "名無し",
         "",
         {{"1/2 は？", "0.5", "", "1/2", "2", "1"}}},
    };
    // The encoding stays encAuto for every row, so the found column checks what detection settled
    // on. Trailing empty cells are dropped: "q,a,b,c,d,3,," has eight cells and still counts as a
    // question of six fields.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        auto got = read(r.bytes, r.delimiter);
        EXPECT_TRUE(got->ok) << problems_of(got->sheet);
        EXPECT_EQ(got->sheet.Encoding(), r.found);
        EXPECT_STREQ(got->set->Title(), r.title.c_str());
        EXPECT_STREQ(got->set->Author(), r.author.c_str());
        EXPECT_EQ(got->All(), r.questions);
    }
}

// Rows and columns count from 1. Column 0 means the row as a whole, and row 0 the whole sheet, as
// when there are only headings. A faulty row costs only itself, so the good rows around it are
// still read; bytes that fail to decode cost the whole sheet, hence 0 questions even after good
// rows.
TEST(CsvFile, RefusesWhatIsNoQuestionWithItsRowAndColumn) {
    const std::string good = "q,a,b,c,d,1\n";
    struct Row {
        const char* what;
        std::string bytes;
        TSheetEncoding encoding;
        int32 row, column;
        std::string part; // of the English text
        int32 whole;      // questions still read
    } rows[] = {
        {"too few fields", good + "q,a,b,c,1\n" + good, encAuto, 2, 0, "5 fields; a question has 6",
         2},
        {"too many fields", good + good + "q,a,b,c,d,1,x\n", encAuto, 3, 0, "7 fields", 2},
        {"answer outside 1-4", kHeadings + "q,a,b,c,d,5\n", encAuto, 2, 6, "5 is outside 1-4", 0},
        {"answer 0", "q,a,b,c,d,0\n" + good, encAuto, 1, 6, "0 is outside 1-4", 1},
        {"answer not a number", good + "q,a,b,c,d,二\n", encAuto, 2, 6, "'二' is not a number 1-4",
         1},
        {"empty answer", good + "q,a,b,c,d,\n", encAuto, 2, 6, "'' is not a number", 1},
        {"line break inside a field", good + "q,\"a\nb\",b,c,d,1\n" + good, encAuto, 2, 2,
         "a line break inside the field", 2},
        {"CR alone inside a field", "q,a,\"b\rc\",c,d,1\n", encAuto, 1, 3, "a line break", 0},
        {"a 1,100-byte question", good + std::string(1100, 'x') + ",a,b,c,d,1\n", encAuto, 2, 1,
         "1100 bytes in UTF-8: a line of a question file holds at most 1023", 1},
        // 1,100 bytes in UTF-8 after conversion, 733 in Shift_JIS: the limit counts the former.
        {"a question long only in UTF-8",
         [] {
             // 366 characters of two bytes plus "x" make 733 bytes in Shift_JIS, under the limit
             // of 1023. Each character takes three bytes in UTF-8, so the converted text has 366 *
             // 3 + 1 = 1099 and is refused.
             std::string q;
             for (int i = 0; i < 366; ++i)
                 q += "\x82\xA0"; // あ
             return q + "x,a,b,c,d,1\n";
         }(),
         encAuto, 1, 1, "1099 bytes in UTF-8", 0},
        {"a quote inside an unquoted field", good + "q,a\"b,c,d,e,1\n", encAuto, 2, 2,
         "a double quote in the middle of a field", 1},
        {"text after a closing quote", "q,\"a\"b,c,d,e,1\n", encAuto, 1, 2,
         "a double quote in the middle", 0},
        {"a quote never closed", good + "q,a,b,c,d,\"1\n", encAuto, 2, 6,
         "a double quote opens this field and none closes it", 1},
        {"a NUL byte", std::string("q,a\0b,c,d,e,1\n", 14), encAuto, 1, 2, "a NUL byte", 0},
        {"Shift_JIS named UTF-8", good + good + "\x95\x5C,a,b,c,d,1\n", encUtf8, 3, 0, "not UTF-8",
         0},
        {"bytes neither UTF-8 nor CP932", good + "q,\x80,b,c,d,1\n", encAuto, 2, 0,
         "neither UTF-8 nor Shift_JIS", 0},
        {"a title longer than a line", "#タイトル," + std::string(1024, 't') + "\n" + good, encAuto,
         1, 2, "1024 bytes", 1},
        {"nothing but headings", kHeadings, encAuto, 0, 0, "no question rows", 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        auto got = read(r.bytes, ',', r.encoding);
        EXPECT_FALSE(got->ok);
        // Must stop the test here when it fails, since the next line takes the first problem.
        // Exactly one is expected, so a fault may not set off further reports for the rows after
        // it.
        ASSERT_EQ(got->sheet.Problems().size(), 1u) << problems_of(got->sheet);
        const TSheetProblem& p = got->sheet.Problems()[0];
        EXPECT_EQ(p.row, r.row);
        EXPECT_EQ(p.column, r.column);
        EXPECT_NE(p.en.find(r.part), std::string::npos) << p.en;
        EXPECT_FALSE(p.ja.empty());
        // A refused sheet can still leave questions in the set, so a caller has to go by the
        // result of Read and not by the number of items.
        EXPECT_EQ(got->set->CountItems(), r.whole);
    }
}

// The whole wording is pinned here, where the table above looks only for a part of it. The first
// flag of Describe picks Japanese; passing false as the second leaves out the row.
TEST(CsvFile, ProblemsNameRowAndColumnInBothLanguages) {
    auto got = read("q,a,b,c,d,9\n");
    ASSERT_EQ(got->sheet.Problems().size(), 1u);
    const TSheetProblem& p = got->sheet.Problems()[0];
    EXPECT_EQ(TCsvFile::Describe(p, false), "row 1, column 6 (answer): 9 is outside 1-4");
    EXPECT_EQ(TCsvFile::Describe(p, false, false), "column 6 (answer): 9 is outside 1-4");
    EXPECT_EQ(TCsvFile::Describe(p, true), "1 行目 6 列目（正解）：9 は 1～4 の範囲外です");
}

// The text form skips empty lines and lines with '/' as their first or second byte: such
// fields are named before the text form is written; the dedicated form keeps them.
TEST(CsvFile, TheTextFormRefusesFieldsItWouldSkipTheDedicatedFormKeepsThem) {
    RecordedAlerts().clear();
    tu::TempDir dir;
    // The author is row 1, the headings row 2 and the question row 3. Of its fields, "1/2 は？" and
    // "1/2" have the slash as second byte, "// 4" as first, and the third is empty; "0.5" passes.
    // None of this hinders the read itself.
    auto got = read("#作者,/作者\n" + kHeadings + "1/2 は？,0.5,,1/2,// 4,1\nok,a,b,c,d,2\n");
    ASSERT_TRUE(got->ok) << problems_of(got->sheet);
    std::vector<TSheetProblem> text = got->sheet.TextFormProblems(*got->set);
    std::vector<std::pair<int32, int32>> where;
    for (const TSheetProblem& p : text)
        where.emplace_back(p.row, p.column);
    // Problems come in sheet order, the author's before the question's and then from left to
    // right. The indexes below depend on it: text[1] is the question's text, text[2] the empty
    // choice.
    EXPECT_EQ(where,
              (std::vector<std::pair<int32, int32>>{{1, 2}, {3, 1}, {3, 3}, {3, 4}, {3, 5}}));
    EXPECT_NE(text[2].en.find("is empty"), std::string::npos) << text[2].en;
    EXPECT_NE(text[1].en.find("'/' as its first or second byte"), std::string::npos);

    // Saving and loading must bring back the empty choice and the leading slashes unchanged, and
    // without any box.
    ASSERT_TRUE(got->set->Save((dir / "kept.kqb").c_str(), fmtBin1));
    TQAndAs back;
    ASSERT_TRUE(back.Load((dir / "kept.kqb").c_str()));
    EXPECT_STREQ(back.Author(), "/作者");
    EXPECT_EQ(fields_of(back), got->All());
    EXPECT_TRUE(RecordedAlerts().empty());

    // A set that came from no sheet is placed by question numbers.
    TCsvFile none;
    // This reader has read nothing and knows no rows, so the same five fields are found from the
    // set alone, with row 0 and the question's number in the message.
    std::vector<TSheetProblem> byNumber = none.TextFormProblems(back);
    ASSERT_EQ(byNumber.size(), 5u);
    EXPECT_EQ(byNumber[1].row, 0);
    EXPECT_NE(byNumber[1].en.find("question 1's text"), std::string::npos) << byNumber[1].en;
}

TEST(CsvFile, SheetToTextFormToSheetGivesTheSameFields) {
    RecordedAlerts().clear();
    tu::TempDir dir;
    // Has to be spelled exactly as Format writes it, since it is compared byte for byte:
    // byte-order mark, headings, CR LF, and quotes only around fields with a comma, a double quote
    // or blanks at the ends.
    const std::string sheet = "\xEF\xBB\xBF#タイトル,\"題名, その一\"\r\n#作者,作者\r\n" +
                              kHeadings +
                              "\"言う \"\"はい\"\"\",C:\\q,①～,\" 前後 \",\"a,b\",3\r\n"
                              "二問目,い,ろ,は,に,4\r\n";
    auto first = read(sheet);
    ASSERT_TRUE(first->ok) << problems_of(first->sheet);
    EXPECT_EQ(TCsvFile::Format(*first->set), sheet) << "written as it was read";

    // No field here is empty or has a slash among its first two bytes, so the text form can hold
    // them all.
    ASSERT_TRUE(first->set->Save((dir / "q.kqt").c_str(), fmtTxt1));
    TQAndAs text;
    ASSERT_TRUE(text.Load((dir / "q.kqt").c_str()));
    EXPECT_EQ(text.Format(), fmtTxt1);
    ASSERT_TRUE(TCsvFile::Save((dir / "back.csv").c_str(), text));
    std::string out = tu::read_file(dir / "back.csv");
    EXPECT_EQ(out, sheet);
    auto second = read(out);
    EXPECT_EQ(second->All(), first->All());
    EXPECT_STREQ(second->set->Title(), "題名, その一");

    // As TSV too, with a tab in no field.
    std::string tsv = TCsvFile::Format(text, '\t');
    auto third = read(tsv, '\t');
    EXPECT_TRUE(third->ok) << problems_of(third->sheet);
    EXPECT_EQ(third->All(), first->All());
    EXPECT_TRUE(RecordedAlerts().empty());
}

// Neither the delimiter nor a fallback title is set, so both must come from the file name. "a,b"
// staying one choice shows that the tab was used: split at commas, the row would not have six
// fields.
TEST(CsvFile, LoadTakesTheDelimiterAndTitleFromTheName) {
    RecordedAlerts().clear();
    tu::TempDir dir;
    tu::write_file(dir / "地理.tsv", "q\ta,b\tc\td\te\t1\n");
    TCsvFile sheet;
    TQAndAs set;
    ASSERT_TRUE(sheet.Load((dir / "地理.tsv").c_str(), &set)) << problems_of(sheet);
    EXPECT_STREQ(set.Title(), "地理");
    EXPECT_STREQ(static_cast<const TQAndA*>(set.ItemAt(0))->options[0].String(), "a,b");

    TCsvFile missing;
    TQAndAs none;
    // A file that cannot be opened is reported in a box, not just by the result.
    EXPECT_FALSE(missing.Load((dir / "missing.csv").c_str(), &none));
    ASSERT_EQ(RecordedAlerts().size(), 1u);
    // The / binds tighter than the +, so the full path is built first and then joined to the
    // message.
    EXPECT_NE(RecordedAlerts()[0].text.find("問題ファイルを開けません：\n" + dir / "missing.csv"),
              std::string::npos)
        << RecordedAlerts()[0].text;

    // The extension is matched in either case and after a folder, but a name that is nothing
    // except the extension is no sheet.
    EXPECT_TRUE(TCsvFile::IsSheetName("a.CSV"));
    EXPECT_TRUE(TCsvFile::IsSheetName("/x/a.tsv"));
    EXPECT_FALSE(TCsvFile::IsSheetName("a.kqt"));
    EXPECT_FALSE(TCsvFile::IsSheetName(".csv"));
}

} // namespace
