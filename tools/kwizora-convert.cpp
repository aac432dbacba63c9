// kwizora-convert: converts question files and spreadsheets (CSV, TSV) between the text
// form, the dedicated form and CSV, shows what a file holds, and points out what the lenient
// reader would accept silently and what would not fit the battle screen.
// Runs without a display: message boxes are answered on standard error, and the check lays
// out text on Qt's offscreen platform.
#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/DeskTools.h"
#include "platform/AppKit.h"
#include "platform/StorageKit.h"
#include "platform/SupportKit.h"
#include "platform/app/Console.h"
#include "questions/CsvFile.h"
#include "questions/QAndAs.h"
#include "questions/StrFuncs.h"
#include "views/FitCheck.h"

namespace {

const char kProg[] = "kwizora-convert";

// Goes to standard error with exit status 2 after a wrong command line, and to standard output
// ahead of the help for --help.
const char kUsage[] = "usage: kwizora-convert [--force] [SHEET OPTIONS] SOURCE [TARGET]\n"
                      "       kwizora-convert --info [SHEET OPTIONS] FILE\n"
                      "       kwizora-convert --check [SHEET OPTIONS] FILE\n"
                      "       kwizora-convert --help\n";

// Repeats limits that the code holds elsewhere: the lines of the question view in
// TFitCheck::kQuesLines, the 1023 bytes in kMaxLine and TCsvFile::kMaxField. A change there has to
// be made here too.
const char kHelp[] =
    "Converts question files and spreadsheets (CSV, TSV) into one another.\n"
    "\n"
    "  SOURCE [TARGET]  write SOURCE to TARGET (default: SOURCE with the extension kqb);\n"
    "                   TARGET's extension names the form: kqt the text form, csv a CSV\n"
    "                   sheet, tsv a TSV sheet, anything else the dedicated form\n"
    "  --force          replace TARGET when it exists\n"
    "  --info FILE      print the form, title, author and number of questions\n"
    "  --check FILE     list, as FILE:LINE: reason (a sheet's row for LINE), what the reader\n"
    "                   would accept silently although it was probably not meant, every\n"
    "                   question that takes more than the 4 lines of the question view and\n"
    "                   every choice wider than its row, measured in the game's font as the\n"
    "                   battle screen lays them out (exit status 1 if anything)\n"
    "\n"
    "Sheet options, for a CSV or TSV source (--title and --author also rename a question\n"
    "file's set):\n"
    "  --csv, --tsv     read SOURCE as a CSV or TSV sheet whatever its name (by default a\n"
    "                   name ending in .csv or .tsv is one)\n"
    "  --encoding=ENC   auto (default): UTF-8 with or without a byte-order mark, UTF-16 with\n"
    "                   one, else Shift_JIS as Windows writes it; utf-8; cp932 (or sjis)\n"
    "  --title=TEXT     the set's title (instead of a #タイトル row, or the file's name)\n"
    "  --author=TEXT    the author's name (instead of a #作者 row)\n"
    "\n"
    "The text form (extension kqt) is UTF-8 with line feeds. Its first line is exactly\n"
    "KWQA$T1. Then come the title, the author, and six lines per question: the question,\n"
    "options 1 to 4, and the number (1-4) of the correct option. Empty lines and lines\n"
    "whose first or second byte is '/' (such as '// note') are skipped anywhere. Lines\n"
    "hold at most 1023 bytes; a longer line is split in two.\n"
    "\n"
    "A sheet has one question a row: question, choice 1, choice 2, choice 3, choice 4 and\n"
    "the number (1-4) of the right choice. Before the questions, a row #タイトル,TITLE\n"
    "gives the title, a row #作者,AUTHOR the author, and a row of headings such as\n"
    "問題,選択肢1,選択肢2,選択肢3,選択肢4,正解 is skipped; empty rows are skipped. Fields\n"
    "are quoted as RFC 4180 says (\"a, \"\"b\"\"\" is a, \"b\"). Refused, with row and\n"
    "column: a row without exactly 6 fields (empty cells after the sixth do not count), an\n"
    "answer that is no number 1-4, a line break inside a field, a field of more than 1023\n"
    "bytes in UTF-8. For the text form, also an empty field and one with '/' as its first or\n"
    "second byte (such as 1/2), which that form skips; the dedicated form keeps them. A set\n"
    "written as a sheet is UTF-8 with a byte-order mark, so spreadsheet programs open it as\n"
    "UTF-8; Template.csv beside the game is an example.\n";

// Adds the program's name and the line feed, so callers pass bare text. Failures go to standard
// error, which leaves standard output to results and findings.
void error(const std::string& text) {
    fprintf(stderr, "%s: %s\n", kProg, text.c_str());
}

// Ctrl-C or a kill during a conversion: the half-written temporary file goes with the
// program, and the target stays as it was.
extern "C" void on_quit_signal(int sig) {
    // Runs inside a signal handler, so whatever this calls has to stay async-signal-safe. It must
    // come first, as the next line ends the process.
    BFile::DiscardPendingReplacements();
    // _exit rather than exit: running exit handlers and flushing streams is not allowed in a
    // signal handler. The status follows the shell's convention, so SIGINT (2) gives 130.
    _exit(128 + sig);
}

void catch_quit_signals() {
    struct sigaction sa {};
    sa.sa_handler = on_quit_signal;
    sigemptyset(&sa.sa_mask);
    // Each handler blocks all three signals while it runs, so a second Ctrl-C cannot interrupt the
    // removal of the temporary file. The mask is complete before the first handler is installed.
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&sa.sa_mask, sig);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &sa, nullptr);
}

// The path made here is the one opened, compared and named in error messages; findings are printed
// under the name as it was typed.
std::string absolute(const char* name) {
    return BPath::Normalize(name);
}

// The file's own path with links resolved, to tell whether two names are one file.
std::string resolved(const std::string& path) {
    // With true the entry follows links. When it cannot be set up, the path comes back unchanged,
    // so the caller always has something to compare.
    BEntry entry(path.c_str(), true);
    return entry.InitCheck() == B_OK ? entry.FullPath() : path;
}

const char* form_name(TQAndAFmt fmt) {
    switch (fmt) {
    case fmtTxt1:
        return "text (KWQA$T1)";
    case fmtBin1:
        return "dedicated (KWQA$B1)";
    default:
        return "unknown";
    }
}

// What the command line says about the set besides the files.
struct Options {
    bool force = false;
    char sheet = 0; // ',' or '\t' from --csv or --tsv; 0: by the name
    TSheetEncoding encoding = encAuto;
    // Kept apart from the strings so that --title= (an empty title) differs from no --title at
    // all.
    bool hasTitle = false, hasAuthor = false;
    std::string title, author;
};

// For the encoding a sheet was found to have, so it is asked after loading. Whatever is neither
// CP932 nor UTF-16 is shown as UTF-8.
const char* encoding_name(TSheetEncoding e) {
    switch (e) {
    case encCp932:
        return "Shift_JIS (CP932)";
    case encUtf16:
        return "UTF-16";
    default:
        return "UTF-8";
    }
}

// A source as read: a question file, or a sheet with the rows its fields came from.
struct Source {
    TQAndAs set;
    // Stays untouched for a question file, so its problem list is empty and info can ask for it in
    // either case.
    TCsvFile sheet;
    bool isSheet = false;
    char delimiter = ',';
    bool loaded = false;
};

// The file's content has the last word: one that starts as a question file is read as such even
// when it is named .csv or --csv is given.
bool is_sheet(const std::string& path, const Options& o) {
    return (o.sheet || TCsvFile::IsSheetName(path.c_str())) &&
           !TCsvFile::StartsAsQuestionFile(path.c_str());
}

// Prints a sheet's problems as NAME:ROW: reason, on standard error or output.
void print_problems(FILE* to, const char* name, const std::vector<TSheetProblem>& problems) {
    for (const TSheetProblem& p : problems) {
        // A row of 0 or less marks a problem of the sheet as a whole, printed without a row
        // number.
        if (p.row > 0)
            fprintf(to, "%s:%d: %s\n", name, static_cast<int>(p.row),
                    TCsvFile::Describe(p, false, false).c_str());
        else
            fprintf(to, "%s: %s\n", name, TCsvFile::Describe(p, false).c_str());
    }
}

// Renames a question file's set after it was loaded; a sheet gets its names through set_up_sheet
// before loading. The precision and the array's size both bound the copy, and snprintf ends it
// with a null byte.
void apply_names(const Options& o, TQAndAs* set) {
    if (o.hasTitle)
        snprintf(set->title, sizeof set->title, "%.1023s", o.title.c_str());
    if (o.hasAuthor)
        snprintf(set->author, sizeof set->author, "%.1023s", o.author.c_str());
}

// Has to run before the sheet is loaded or read, since it settles how the bytes are split and
// decoded. The delimiter is handed back because info names the form by it.
void set_up_sheet(const std::string& path, const Options& o, TCsvFile* sheet, char* delimiter) {
    *delimiter = o.sheet ? o.sheet : TCsvFile::DelimiterFor(path.c_str());
    sheet->SetDelimiter(*delimiter);
    sheet->SetEncoding(o.encoding);
    if (o.hasTitle)
        sheet->SetTitle(o.title);
    if (o.hasAuthor)
        sheet->SetAuthor(o.author);
}

// ---------------------------------------------------------------- conversion

enum class Form { Dedicated, Text, Sheet };

Form form_of_target(const std::string& target, char* delimiter) {
    // The dot is looked for in the last path component only: /sets.csv/out has no extension and
    // gets the dedicated form. Without a slash, rfind's npos + 1 wraps to 0 and the whole name is
    // the leaf.
    std::string leaf = target.substr(target.rfind('/') + 1);
    size_t dot = leaf.rfind('.');
    std::string ext = dot == std::string::npos ? "" : leaf.substr(dot + 1);
    // Lower-cases ASCII letters only, independent of the locale, so Q.KQT is the text form as
    // well.
    for (char& c : ext)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (ext == "kqt")
        return Form::Text;
    if (ext == "csv" || ext == "tsv") {
        *delimiter = ext == "tsv" ? '\t' : ',';
        return Form::Sheet;
    }
    return Form::Dedicated;
}

// Loads the source, settles the target and refuses whatever cannot work, and only then saves. Each
// return of 1 before the save leaves the target untouched.
int convert(const char* sourceArg, const char* targetArg, const Options& o) {
    // Boxes print their text; the overwrite question is answered "はい" only with --force.
    console_mode::Enter([force = o.force](const alert_info& r) -> int32 {
        // A box with two buttons is taken for the overwrite question, and 1 picks its second
        // button. Any other box is printed and answered with its first button.
        if (force && r.buttons.size() == 2)
            return 1;
        fprintf(stderr, "%s\n", r.text.c_str());
        return 0;
    });

    std::string source = absolute(sourceArg);
    Source s;
    if (is_sheet(source, o)) {
        s.isSheet = true;
        set_up_sheet(source, o, &s.sheet, &s.delimiter);
        s.loaded = s.sheet.Load(source.c_str(), &s.set);
        // Looked at before the load result, because the problems name their rows while a failed
        // load says only that it failed. One bad row is enough to stop the conversion.
        if (!s.sheet.Problems().empty()) {
            print_problems(stderr, sourceArg, s.sheet.Problems());
            error("nothing written: " + source + " has rows that are no questions");
            return 1;
        }
        if (!s.loaded) {
            error("cannot read the sheet " + source);
            return 1;
        }
    } else {
        bool loaded = s.set.Load(source.c_str());
        if (!loaded) {
            // A known format with a failed load means that the header was recognised but no
            // question followed; otherwise the file is no question file at all.
            if (s.set.Format() == fmtTxt1 || s.set.Format() == fmtBin1)
                error(source + " holds no questions");
            else
                error("cannot read the question file " + source);
            return 1;
        }
        apply_names(o, &s.set);
    }

    std::string target;
    if (targetArg) {
        target = absolute(targetArg);
    } else {
        // Room for the longest case, a name without an extension, which grows by ".kqb" and the
        // null byte. The string takes its own copy before the buffer goes.
        std::vector<char> out(source.size() + 8);
        target = reext(source.c_str(), "kqb", out.data());
    }
    // The target's delimiter, apart from the source's: a TSV source written to a .csv name gets
    // commas.
    char delimiter = ',';
    Form form = form_of_target(target, &delimiter);
    // Stands before the same-file test so that a.kqb given without a target gets this message; its
    // default target would be itself.
    if (form == Form::Dedicated && !s.isSheet && s.set.Format() == fmtBin1) {
        error(source + " is already in the dedicated form");
        return 1;
    }
    // --force does not lift this. The plain comparison settles equal paths at once; the resolved
    // one also catches a target that reaches the source through a symbolic link.
    if (target == source || resolved(target) == resolved(source)) {
        error("the target is the source itself: " + target +
              " (give the source the extension kqt, or name another target)");
        return 1;
    }
    BEntry targetEntry(target.c_str());
    // Without --force an existing target ends the conversion here, so the callback's yes above
    // matters only with it.
    if (!o.force && targetEntry.Exists()) {
        error(target + " exists; give --force to replace it");
        return 1;
    }
    if (form == Form::Text) {
        // The text form's reader would take other lines for these fields: refused before a
        // byte is written.
        TCsvFile positions;
        // A question file has no sheet of its own, so an empty one stands in to run the same test
        // on its set.
        std::vector<TSheetProblem> problems =
            (s.isSheet ? s.sheet : positions).TextFormProblems(s.set);
        if (!problems.empty()) {
            print_problems(stderr, sourceArg, problems);
            error("nothing written: the text form cannot hold these fields; write the "
                  "dedicated form (.kqb) or mend them");
            return 1;
        }
    }
    // The sheet form is written by TCsvFile, the other two by the set itself; only the sheet needs
    // the delimiter.
    bool saved = form == Form::Sheet  ? TCsvFile::Save(target.c_str(), s.set, delimiter)
                 : form == Form::Text ? s.set.Save(target.c_str(), fmtTxt1)
                                      : s.set.Save(target.c_str(), fmtBin1);
    if (!saved) {
        error("could not write " + target);
        return 1;
    }
    printf("%s: %d questions written to %s\n", sourceArg, static_cast<int>(s.set.CountItems()),
           target.c_str());
    return 0;
}

// ---------------------------------------------------------------- information

int info(const char* fileArg, const Options& o) {
    // Prints what could be read even when part of it is wrong, and lets the exit status tell: 1
    // for a sheet with problems or a file without questions.
    std::string path = absolute(fileArg);
    Source s;
    std::string form;
    if (is_sheet(path, o)) {
        set_up_sheet(path, o, &s.sheet, &s.delimiter);
        s.loaded = s.sheet.Load(path.c_str(), &s.set);
        // Put together after the load, since with --encoding=auto the encoding is known only then.
        form = std::string(s.delimiter == '\t' ? "TSV" : "CSV") + " sheet (" +
               encoding_name(s.sheet.Encoding()) + ")";
        // Only a failed load without problems counts as unreadable. With problems the summary is
        // still printed and the rows are listed after it.
        if (s.sheet.Problems().empty() && !s.loaded) {
            error("cannot read the sheet " + path);
            return 1;
        }
    } else {
        s.loaded = s.set.Load(path.c_str());
        // A recognised file without questions passes here, so its form, title and author are
        // printed before the error at the end.
        if (!s.loaded && s.set.Format() == fmtUnknown) {
            error("cannot read the question file " + path);
            return 1;
        }
        apply_names(o, &s.set);
        form = form_name(s.set.Format());
    }
    printf("form: %s\ntitle: %s\nauthor: %s\nquestions: %d\n", form.c_str(), s.set.Title(),
           s.set.Author(), static_cast<int>(s.set.CountItems()));
    if (!s.sheet.Problems().empty()) {
        print_problems(stderr, fileArg, s.sheet.Problems());
        return 1;
    }
    if (!s.loaded) {
        error(path + " holds no questions");
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------- checking

constexpr size_t kMaxLine = 1023;

// Offset of the first byte that breaks UTF-8, or npos.
size_t invalid_utf8_at(const std::string& s) {
    // Turns the helper's negative "none found" into npos, the form in which std::string reports
    // it.
    long bad = first_invalid_utf8(s.data(), static_cast<long>(s.size()));
    return bad < 0 ? std::string::npos : static_cast<size_t>(bad);
}

// True for an empty string. strchr also finds the set's own terminating null byte, so a null byte
// counts as blank.
bool blank(const std::string& s) {
    for (char c : s)
        if (!strchr(" \t\n\v\f\r", c))
            return false;
    return true;
}

// The answer line as the reader takes it: a number at its start, or none.
bool leading_number(const std::string& s, long long* value) {
    size_t i = 0;
    // The test for the null byte is needed because strchr would find it at the end of the set and
    // skip it as white space.
    while (i < s.size() && strchr(" \t\n\v\f\r", s[i]) && s[i] != '\0')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    // A digit has to follow the white space and the sign at once: " 2nd" gives 2 and "-3" gives
    // -3, while "x2" and "+" give no number.
    if (i >= s.size() || s[i] < '0' || s[i] > '9')
        return false;
    // Digits are dropped once the value has reached 1000000000000, so a long run of them cannot
    // overflow; what is left is still far outside 1-4.
    long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        if (v < 1000000000000LL)
            v = v * 10 + (s[i] - '0');
    *value = negative ? -v : v;
    return true;
}

// Used both for a line taken from the file and for a finding about it. A line of 0 means the file
// as a whole.
struct Field {
    int line;
    std::string text;
};

// Run or RunSheet gathers findings through Report, and Print then lists them. Nothing is printed
// while checking, because the question checks come after the line checks and would be out of line
// order.
class Checker {
public:
    // With a fit check, every question is also laid out as the battle screen lays it out.
    Checker(const std::string& name, TFitCheck* fit) : fName(name), fFit(fit) {}

    void Report(int line, const std::string& text) { fFound.push_back({line, text}); }
    // Decides the exit status of --check, so whatever is reported makes it 1.
    int Found() const { return static_cast<int>(fFound.size()); }

    void Run(const std::string& bytes);
    // A sheet's rows: what keeps them from being questions, then the questions as the text
    // form's are checked, each at its row.
    void RunSheet(const std::string& bytes, TCsvFile& sheet);
    // In line order; what concerns the whole file comes last.
    void Print();

private:
    bool CheckHeader(std::string line);
    void CheckQuestion(const std::vector<Field>& f, size_t at);

    // The name as typed on the command line, put before each finding.
    std::string fName;
    // Not owned, and used until the run ends. When null, the measurements of lines and choices are
    // skipped.
    TFitCheck* fFit;
    std::vector<Field> fFound;
};

void Checker::Print() {
    auto key = [](const Field& f) { return f.line > 0 ? f.line : INT_MAX; };
    // The sort is stable, so findings on one line stay in the order they were reported.
    std::stable_sort(fFound.begin(), fFound.end(),
                     [&](const Field& a, const Field& b) { return key(a) < key(b); });
    for (const Field& f : fFound) {
        if (f.line > 0)
            printf("%s:%d: %s\n", fName.c_str(), f.line, f.text.c_str());
        else
            printf("%s: %s\n", fName.c_str(), f.text.c_str());
    }
}

// False when the rest of the file is not in the text form at all.
bool Checker::CheckHeader(std::string line) {
    // The mark is taken off the local copy and the test goes on, so a file with both a mark and a
    // carriage return gets both findings.
    if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        Report(1, "byte-order mark before the header: the file is not recognised");
        line.erase(0, 3);
    }
    if (!line.empty() && line.back() == '\r') {
        Report(1, "carriage return before the line feed: the header is not recognised");
        line.pop_back();
    }
    if (line == "KWQA$T1")
        return true;
    // The dedicated form is not made of text lines, so the caller stops. After any other wrong
    // header it goes on, as the lines below may still be worth checking.
    if (line == "KWQA$B1") {
        Report(1, "the file is in the dedicated form; only the text form can be checked");
        return false;
    }
    Report(1, "the first line is not the header KWQA$T1: the file is not recognised");
    return true;
}

// Works in two passes: the first cuts the bytes into lines and keeps those that count, the second
// takes them six at a time. A skipped line therefore shifts everything after it, just as it does
// for the reader.
void Checker::Run(const std::string& bytes) {
    std::vector<Field> fields; // the valid lines, as the reader takes them
    size_t pos = 0;
    int number = 0;
    while (pos < bytes.size()) {
        size_t lf = bytes.find('\n', pos);
        bool hasLf = lf != std::string::npos;
        std::string line = bytes.substr(pos, (hasLf ? lf : bytes.size()) - pos);
        // After a final line feed pos equals the size and the loop ends, so no empty last line is
        // counted.
        pos = hasLf ? lf + 1 : bytes.size();
        ++number;

        if (number == 1 && !CheckHeader(line))
            return;
        // Checked on the whole line, before it is split: a character cut by the 1023-byte limit is
        // not reported as invalid. Bytes are counted from 1 in the message.
        size_t bad = invalid_utf8_at(line);
        if (bad != std::string::npos)
            Report(number, "invalid UTF-8 at byte " + std::to_string(bad + 1));
        if (number == 1) {
            // A first line of 1030 bytes leaves 6 bytes, which go on below as a line of their own,
            // still numbered 1.
            if (line.size() <= kMaxLine + 1)
                continue;
            // The header is read with room for 1024 bytes; the rest is a line of its own.
            line.erase(0, kMaxLine + 1);
        } else if (!line.empty() && line.back() == '\r') {
            // The carriage return is reported but stays in the text. A line holding nothing else
            // is therefore not empty and takes the place of one of a question's six lines.
            Report(number, hasLf ? "carriage return before the line feed"
                                 : "carriage return at the end of the last line");
        }
        if (line.size() > kMaxLine)
            Report(number, std::to_string(line.size()) +
                               " bytes long: the reader splits it after every 1023 bytes");
        // The pieces the reader makes of this line, each a line of its own.
        for (size_t at = 0; at == 0 || at < line.size(); at += kMaxLine) {
            // A line of 2100 bytes gives pieces of 1023, 1023 and 54. Each one is tested for '/'
            // by itself, so a piece from the middle of a line can be skipped too.
            std::string piece = line.substr(at, kMaxLine);
            // Skipped without a word: empty lines and a leading '/' are the form's ordinary way to
            // space and comment a file.
            if (piece.empty() || piece[0] == '\0' || piece[0] == '/')
                continue;
            // Reported, unlike a leading '/', because a line such as "1/2" was probably meant as a
            // choice.
            if (piece.size() > 1 && piece[1] == '/') {
                Report(number, "'/' as the second byte: the reader skips this line");
                continue;
            }
            // The text ends at its first null byte; without one, find gives npos and the piece is
            // kept whole. All pieces keep the number of the line they came from.
            fields.push_back({number, piece.substr(0, piece.find('\0'))});
        }
    }

    size_t at = 2; // after the title and the author
    if (fields.size() <= at) {
        Report(0, "the file holds no questions");
        return;
    }
    for (; at < fields.size(); at += 6) {
        // With 9 fields the second question starts at index 8, so it is reported as having 1 of
        // its 6 lines.
        if (at + 6 > fields.size()) {
            Report(fields[at].line, "the file ends inside this question (" +
                                        std::to_string(fields.size() - at) + " of its 6 lines)");
            break;
        }
        CheckQuestion(fields, at);
    }
}

// Needs six fields from at on: the question, options 1 to 4 and the answer. Both callers see to
// that, so no index is tested here.
void Checker::CheckQuestion(const std::vector<Field>& f, size_t at) {
    if (fFit) {
        // The count includes the heading, so the question's own text has less room than
        // kQuesLines.
        int lines = fFit->QuesLines(f[at].text.c_str());
        if (lines > TFitCheck::kQuesLines)
            Report(f[at].line, "the question takes " + std::to_string(lines) +
                                   " lines with its heading; the question view shows " +
                                   std::to_string(TFitCheck::kQuesLines));
    }
    for (int k = 1; k <= 4; ++k) {
        const Field& option = f[at + k];
        // A blank option gets only this finding; it is neither compared with the others nor
        // measured.
        if (blank(option.text)) {
            Report(option.line, "option " + std::to_string(k) + " is empty");
            continue;
        }
        // Only the first match is reported: with options 1, 2 and 3 alike, 2 and 3 are each named
        // the same as option 1. The line is added only when it differs, which it never does in a
        // sheet, where a question is one row.
        bool same = false;
        for (int j = 1; j < k && !same; ++j) {
            same = f[at + j].text == option.text;
            if (same)
                Report(option.line, "option " + std::to_string(k) + " is the same as option " +
                                        std::to_string(j) +
                                        (f[at + j].line != option.line
                                             ? " (line " + std::to_string(f[at + j].line) + ")"
                                             : std::string()));
        }
        std::string misfit = fFit ? fFit->ChoiceMisfit(option.text.c_str()) : std::string();
        if (!misfit.empty())
            Report(option.line, "option " + std::to_string(k) + " " + misfit +
                                    ": it would run over the rows below it on the battle screen");
    }
    // The value is set only when leading_number returns true, and the range is looked at only
    // then. "5" is reported as outside 1-4, "x" as no number.
    const Field& answer = f[at + 5];
    long long value;
    if (!leading_number(answer.text, &value))
        Report(answer.line, "the answer '" + answer.text + "' is not a number");
    else if (value < 1 || value > 4)
        Report(answer.line, "the answer " + std::to_string(value) + " is outside 1-4");
}

void Checker::RunSheet(const std::string& bytes, TCsvFile& sheet) {
    TQAndAs set;
    sheet.Read(bytes, &set);
    // Problems do not end the check: the questions that did get into the set are still examined
    // below.
    for (const TSheetProblem& p : sheet.Problems())
        Report(p.row, TCsvFile::Describe(p, false, p.row <= 0));
    for (int32 i = 0; i < set.CountItems(); ++i) {
        const auto* qa = static_cast<const TQAndA*>(set.ItemAt(i));
        int row = static_cast<int>(sheet.QuestionRow(i));
        // Builds the six fields in the order CheckQuestion expects, all with the same row, so the
        // question starts at index 0.
        std::vector<Field> fields{{row, qa->ques.String()}};
        for (const BString& o : qa->options)
            fields.push_back({row, o.String()});
        fields.push_back({row, std::to_string(qa->answer)});
        CheckQuestion(fields, 0);
    }
}
int check(const char* fileArg, const Options& o) {
    std::string path = absolute(fileArg);
    // Only a regular file: a FIFO would hold the tool, a device would be read for ever.
    BFile file(path.c_str(), B_READ_ONLY | B_REGULAR_FILE_ONLY);
    if (file.InitCheck() != B_OK) {
        error(file.InitCheck() == B_NOT_A_REGULAR_FILE
                  ? "cannot open " + path + ": not a regular file"
                  : "cannot open " + path);
        return 1;
    }
    off_t size = 0;
    // Turns away a large file before reading it. A size that cannot be had is no error here, since
    // the loop below has its own bound.
    if (file.GetSize(&size) == B_OK && size > TQAndAs::kMaxFileSize) {
        error(path + " is larger than 1 GiB, too large for a question file");
        return 1;
    }
    // Bounded also when the file grows while it is read.
    std::string bytes;
    // The size is tested before each append, so the string can pass the limit by at most one block
    // of 65536 bytes; the test after the loop then refuses it.
    char block[65536];
    ssize_t n;
    while ((n = file.Read(block, sizeof block)) > 0 &&
           bytes.size() <= static_cast<size_t>(TQAndAs::kMaxFileSize))
        bytes.append(block, static_cast<size_t>(n));
    // Negative only for a failed read; at the end of the file n is 0, and when the size ended the
    // loop it is positive.
    if (n < 0) {
        error("cannot read " + path);
        return 1;
    }
    if (bytes.size() > static_cast<size_t>(TQAndAs::kMaxFileSize)) {
        error(path + " is larger than 1 GiB, too large for a question file");
        return 1;
    }
    // Text is measured in the game's font without a display.
    std::unique_ptr<BApplication> app(
        console_mode::StartOffscreen("application/x-vnd.TOBARU-KWIZORA-convert"));
    // Made after the application and, as a later local, destroyed before it, so the font is
    // measured only while the application lives.
    TFitCheck fit;
    Checker checker(fileArg, &fit);
    if (is_sheet(path, o)) {
        TCsvFile sheet;
        // Wanted by set_up_sheet but not used afterwards: the sheet has been given its delimiter.
        char delimiter;
        set_up_sheet(path, o, &sheet, &delimiter);
        checker.RunSheet(bytes, sheet);
    } else {
        // A file in the dedicated form comes this way too and is turned down by its header.
        checker.Run(bytes);
    }
    checker.Print();
    if (checker.Found() == 0) {
        printf("%s: no problems found\n", fileArg);
        return 0;
    }
    return 1;
}

} // namespace

// Exit status 0 is success, 1 a failed conversion or a file with findings, 2 a wrong command line.
// convert later enters console mode again with its own answers.
int main(int argc, char** argv) {
    // No window: every box is printed on standard error instead of shown.
    console_mode::Enter();
    catch_quit_signals();

    Options o;
    std::vector<const char*> files;
    const char* mode = nullptr;
    // "--name=VALUE" or "--name VALUE": the value, or null when a is not that option.
    auto value_of = [&](const char* a, const char* name, int* i) -> const char* {
        // The character after the name decides: "--titles" is not taken for --title. "--title="
        // gives an empty value, not null, and "--title" as the last argument gives null and ends
        // up as an unknown option. Taking the next argument moves i past it.
        size_t n = strlen(name);
        if (strncmp(a, name, n) != 0)
            return nullptr;
        if (a[n] == '=')
            return a + n + 1;
        if (a[n] == '\0' && *i + 1 < argc)
            return argv[++*i];
        return nullptr;
    };
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const char* v = nullptr;
        if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
            printf("%s\n%s", kUsage, kHelp);
            return 0;
        }
        if (strcmp(a, "--force") == 0) {
            o.force = true;
        } else if (strcmp(a, "--csv") == 0 || strcmp(a, "--tsv") == 0) {
            // The third character tells the two apart: 't' in --tsv, 'c' in --csv. When both are
            // given, the later one counts.
            o.sheet = a[2] == 't' ? '\t' : ',';
        } else if ((v = value_of(a, "--encoding", &i))) {
            std::string e = v;
            // Works on a copy, so the error message can show the name as it was typed.
            for (char& c : e)
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            if (e == "auto")
                o.encoding = encAuto;
            else if (e == "utf-8" || e == "utf8")
                o.encoding = encUtf8;
            else if (e == "cp932" || e == "sjis" || e == "shift_jis" || e == "shift-jis")
                o.encoding = encCp932;
            else {
                error(std::string("unknown encoding ") + v + " (auto, utf-8 or cp932)");
                return 2;
            }
        } else if ((v = value_of(a, "--title", &i))) {
            o.hasTitle = true;
            o.title = v;
        } else if ((v = value_of(a, "--author", &i))) {
            o.hasAuthor = true;
            o.author = v;
        } else if (strcmp(a, "--info") == 0 || strcmp(a, "--check") == 0) {
            // Giving the same one twice is refused as well.
            if (mode) {
                error("give only one of --info and --check");
                return 2;
            }
            mode = a;
        } else if (strcmp(a, "--") == 0) {
            // Everything after "--" is a file name, which is how a name starting with '-' can be
            // given. The inner loop uses up i, so the outer one ends too.
            for (++i; i < argc; ++i)
                files.push_back(argv[i]);
        } else if (a[0] == '-' && a[1] != '\0') {
            // A lone "-" does not come here: it is kept as an ordinary file name.
            error(std::string("unknown option ") + a);
            fputs(kUsage, stderr);
            return 2;
        } else {
            files.push_back(a);
        }
    }
    // Refused here, before a path is made from it.
    for (const char* f : files) {
        if (!*f) {
            error("an empty file name");
            return 2;
        }
    }
    // Tested before a file is opened. Names that were not given are empty and pass, and the
    // address tells which option the message is about.
    for (const std::string* name : {&o.title, &o.author}) {
        if (name->size() > TCsvFile::kMaxField) {
            error(std::string(name == &o.title ? "--title" : "--author") +
                  " is longer than 1023 bytes, the most a line of a question file holds");
            return 2;
        }
    }
    if (mode) {
        // --force is refused because neither mode writes a file.
        if (files.size() != 1 || o.force) {
            error(std::string(mode) + " takes one file and no --force");
            fputs(kUsage, stderr);
            return 2;
        }
        return strcmp(mode, "--info") == 0 ? info(files[0], o) : check(files[0], o);
    }
    if (files.empty() || files.size() > 2) {
        fputs(kUsage, stderr);
        return 2;
    }
    // A null target lets convert derive the name from the source with the extension kqb.
    return convert(files[0], files.size() == 2 ? files[1] : nullptr, o);
}
