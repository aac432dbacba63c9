// Question sets in spreadsheet files: CSV or TSV read into a set, a set written out as CSV.
// A row holds a question, choices 1-4 and the number of the right choice; leading rows
// "#タイトル,..." and "#作者,..." name the title and the author; a row of headings is skipped.
#pragma once
#include <string>
#include <vector>

#include "platform/SupportKit.h"

class TQAndAs;

// The character set of a spreadsheet file.
enum TSheetEncoding {
    encAuto = 0, // a byte-order mark, else UTF-8 when the bytes are UTF-8, else CP932
    encUtf8 = 1,
    encCp932 = 2, // Shift_JIS as Windows writes it (0x5C a backslash, ①, ～)
    encUtf16 = 3, // only found by its byte-order mark
};

// Something that keeps a row from being a question. Row 0 is the file as a whole; column 0
// the row as a whole (columns count from 1).
struct TSheetProblem {
    int32 row;
    int32 column;
    std::string en; // for the command-line tool
    std::string ja; // for the converter window
};

class TCsvFile {
public:
    // The longest field, in UTF-8 bytes: a line of a question file holds at most this.
    static constexpr size_t kMaxField = 1023;

    TCsvFile();

    // The name of a CSV or TSV file, by its extension (.csv, .tsv; any case).
    static bool IsSheetName(const char* name);
    // Tab for a .tsv name, else comma.
    static char DelimiterFor(const char* name);
    // Whether the file holds a question file's header (KWQA$...) rather than a sheet.
    static bool StartsAsQuestionFile(const char* path);

    // Read before Read or Load: the character set (encAuto: found), the field delimiter, the
    // title and author that win over the file's rows, and the title when neither gives one.
    void SetEncoding(TSheetEncoding encoding) { fEncoding = encoding; }
    void SetDelimiter(char delimiter) { fDelimiter = delimiter; }
    void SetTitle(const std::string& title);
    void SetAuthor(const std::string& author);
    void SetFallbackTitle(const std::string& title) { fFallbackTitle = title; }

    // Puts the title, the author and every question of the bytes into an empty set. True when
    // it holds questions and nothing was found wrong; otherwise Problems() says why, in row
    // order, and the set holds the rows that were whole.
    bool Read(const std::string& bytes, TQAndAs* set);
    // Read of the named file (relative to the application's folder), with its delimiter by
    // its extension unless one was set, and its name without extension as fallback title.
    // A file that cannot be read is said in a box, as the question reader says it.
    bool Load(const char* name, TQAndAs* set);

    const std::vector<TSheetProblem>& Problems() const { return fProblems; }
    // The character set the bytes were read in.
    TSheetEncoding Encoding() const { return fFound; }
    // The rows the set's title, author and questions came from (0: not from a row).
    int32 TitleRow() const { return fTitleRow; }
    int32 AuthorRow() const { return fAuthorRow; }
    int32 QuestionRow(int32 index) const;

    // The fields of the set that a text-form file would not give back: empty ones, and those
    // with '/' as their first or second byte, which its reader skips as comment lines. Placed
    // by the rows this object read the set from, else by question numbers.
    std::vector<TSheetProblem> TextFormProblems(const TQAndAs& set) const;

    // The set as a sheet: UTF-8 with a byte-order mark (so spreadsheet programs take it as
    // UTF-8), CR LF row ends, the title and author rows, the headings, one row a question.
    static std::string Format(const TQAndAs& set, char delimiter = ',');
    // Format written to the named file, replacing an existing one only when the user agrees,
    // as the question files are written.
    static bool Save(const char* name, const TQAndAs& set, char delimiter = ',');

    // A problem as one line: "row 3, column 2 (choice 1): ..." or its Japanese; without its
    // row, "column 2 (choice 1): ...", for a line that names the row already.
    static std::string Describe(const TSheetProblem& problem, bool japanese, bool withRow = true);

private:
    struct Row {
        int32 number;
        std::vector<std::string> fields;
    };
    bool Decode(const std::string& bytes, std::string* text);
    bool Split(const std::string& text, std::vector<Row>* rows);
    void Report(int32 row, int32 column, std::string en, std::string ja);
    // A field's own faults: a line break, a NUL, more bytes than a line holds.
    bool CheckField(int32 row, int32 column, const std::string& field);
    bool TakeQuestion(const Row& row, TQAndAs* set);

    TSheetEncoding fEncoding = encAuto;
    TSheetEncoding fFound = encAuto;
    char fDelimiter = 0;
    std::string fTitle, fAuthor, fFallbackTitle;
    bool fTitleGiven = false, fAuthorGiven = false;
    int32 fTitleRow = 0, fAuthorRow = 0;
    std::vector<int32> fQuestionRows;
    std::vector<TSheetProblem> fProblems;
};
