// kwizora-convert: converts text-form question files to the dedicated form, shows what a
// question file holds, and points out what the lenient reader would accept silently.
// Runs without a display: message boxes are answered on standard error.
#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/DeskTools.h"
#include "platform/StorageKit.h"
#include "platform/SupportKit.h"
#include "platform/app/Console.h"
#include "questions/QAndAs.h"
#include "questions/StrFuncs.h"

namespace {

const char kProg[] = "kwizora-convert";

const char kUsage[] = "usage: kwizora-convert [--force] SOURCE [TARGET]\n"
                      "       kwizora-convert --info FILE\n"
                      "       kwizora-convert --check FILE\n"
                      "       kwizora-convert --help\n";

const char kHelp[] =
    "Converts a question file from the text form to the dedicated form.\n"
    "\n"
    "  SOURCE [TARGET]  write SOURCE in the dedicated form to TARGET\n"
    "                   (default: SOURCE with the extension kqb)\n"
    "  --force          replace TARGET when it exists\n"
    "  --info FILE      print the form, title, author and number of questions\n"
    "  --check FILE     list, with line numbers, what the reader would accept silently\n"
    "                   although it was probably not meant (exit status 1 if anything)\n"
    "\n"
    "The text form (extension kqt) is UTF-8 with line feeds. Its first line is exactly\n"
    "KWQA$T1. Then come the title, the author, and six lines per question: the question,\n"
    "options 1 to 4, and the number (1-4) of the correct option. Empty lines and lines\n"
    "whose first or second byte is '/' (such as '// note') are skipped anywhere. Lines\n"
    "hold at most 1023 bytes; a longer line is split in two.\n";

void error(const std::string& text) {
    fprintf(stderr, "%s: %s\n", kProg, text.c_str());
}

// Ctrl-C or a kill during a conversion: the half-written temporary file goes with the
// program, and the target stays as it was.
extern "C" void on_quit_signal(int sig) {
    BFile::DiscardPendingReplacements();
    _exit(128 + sig);
}

void catch_quit_signals() {
    struct sigaction sa {};
    sa.sa_handler = on_quit_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&sa.sa_mask, sig);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &sa, nullptr);
}

std::string absolute(const char* name) {
    return BPath::Normalize(name);
}

// The file's own path with links resolved, to tell whether two names are one file.
std::string resolved(const std::string& path) {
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

// ---------------------------------------------------------------- conversion

int convert(const char* sourceArg, const char* targetArg, bool force) {
    // Boxes print their text; the overwrite question is answered "はい" only with --force.
    console_mode::Enter([force](const alert_info& r) -> int32 {
        if (force && r.buttons.size() == 2)
            return 1;
        fprintf(stderr, "%s\n", r.text.c_str());
        return 0;
    });

    std::string source = absolute(sourceArg);
    TQAndAs set;
    bool loaded = set.Load(source.c_str());
    if (set.Format() == fmtBin1) {
        error(source + " is already in the dedicated form");
        return 1;
    }
    if (!loaded) {
        if (set.Format() == fmtTxt1)
            error(source + " holds no questions");
        else
            error("cannot read the question file " + source);
        return 1;
    }

    std::string target;
    if (targetArg) {
        target = absolute(targetArg);
    } else {
        std::vector<char> out(source.size() + 8);
        target = reext(source.c_str(), "kqb", out.data());
    }
    if (target == source || resolved(target) == resolved(source)) {
        error("the target is the source itself: " + target +
              " (give the source the extension kqt, or name another target)");
        return 1;
    }
    BEntry targetEntry(target.c_str());
    if (!force && targetEntry.Exists()) {
        error(target + " exists; give --force to replace it");
        return 1;
    }
    if (!set.Save(target.c_str(), fmtBin1)) {
        error("could not write " + target);
        return 1;
    }
    printf("%s: %d questions written to %s\n", sourceArg, static_cast<int>(set.CountItems()),
           target.c_str());
    return 0;
}

// ---------------------------------------------------------------- information

int info(const char* fileArg) {
    std::string path = absolute(fileArg);
    TQAndAs set;
    bool loaded = set.Load(path.c_str());
    if (!loaded && set.Format() == fmtUnknown) {
        error("cannot read the question file " + path);
        return 1;
    }
    printf("form: %s\ntitle: %s\nauthor: %s\nquestions: %d\n", form_name(set.Format()), set.Title(),
           set.Author(), static_cast<int>(set.CountItems()));
    if (!loaded) {
        error(path + " holds no questions");
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------- checking

constexpr size_t kMaxLine = 1023;

// Offset of the first byte that breaks UTF-8, or npos.
size_t invalid_utf8_at(const std::string& s) {
    long bad = first_invalid_utf8(s.data(), static_cast<long>(s.size()));
    return bad < 0 ? std::string::npos : static_cast<size_t>(bad);
}

bool blank(const std::string& s) {
    for (char c : s)
        if (!strchr(" \t\n\v\f\r", c))
            return false;
    return true;
}

// The answer line as the reader takes it: a number at its start, or none.
bool leading_number(const std::string& s, long long* value) {
    size_t i = 0;
    while (i < s.size() && strchr(" \t\n\v\f\r", s[i]) && s[i] != '\0')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    if (i >= s.size() || s[i] < '0' || s[i] > '9')
        return false;
    long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        if (v < 1000000000000LL)
            v = v * 10 + (s[i] - '0');
    *value = negative ? -v : v;
    return true;
}

struct Field {
    int line;
    std::string text;
};

class Checker {
public:
    explicit Checker(const std::string& name) : fName(name) {}

    void Report(int line, const std::string& text) { fFound.push_back({line, text}); }
    int Found() const { return static_cast<int>(fFound.size()); }

    void Run(const std::string& bytes);
    // In line order; what concerns the whole file comes last.
    void Print();

private:
    bool CheckHeader(std::string line);
    void CheckQuestion(const std::vector<Field>& f, size_t at);

    std::string fName;
    std::vector<Field> fFound;
};

void Checker::Print() {
    auto key = [](const Field& f) { return f.line > 0 ? f.line : INT_MAX; };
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
    if (line == "KWQA$B1") {
        Report(1, "the file is in the dedicated form; only the text form can be checked");
        return false;
    }
    Report(1, "the first line is not the header KWQA$T1: the file is not recognised");
    return true;
}

void Checker::Run(const std::string& bytes) {
    std::vector<Field> fields; // the valid lines, as the reader takes them
    size_t pos = 0;
    int number = 0;
    while (pos < bytes.size()) {
        size_t lf = bytes.find('\n', pos);
        bool hasLf = lf != std::string::npos;
        std::string line = bytes.substr(pos, (hasLf ? lf : bytes.size()) - pos);
        pos = hasLf ? lf + 1 : bytes.size();
        ++number;

        if (number == 1 && !CheckHeader(line))
            return;
        size_t bad = invalid_utf8_at(line);
        if (bad != std::string::npos)
            Report(number, "invalid UTF-8 at byte " + std::to_string(bad + 1));
        if (number == 1) {
            if (line.size() <= kMaxLine + 1)
                continue;
            // The header is read with room for 1024 bytes; the rest is a line of its own.
            line.erase(0, kMaxLine + 1);
        } else if (!line.empty() && line.back() == '\r') {
            Report(number, hasLf ? "carriage return before the line feed"
                                 : "carriage return at the end of the last line");
        }
        if (line.size() > kMaxLine)
            Report(number, std::to_string(line.size()) +
                               " bytes long: the reader splits it after every 1023 bytes");
        // The pieces the reader makes of this line, each a line of its own.
        for (size_t at = 0; at == 0 || at < line.size(); at += kMaxLine) {
            std::string piece = line.substr(at, kMaxLine);
            if (piece.empty() || piece[0] == '\0' || piece[0] == '/')
                continue;
            if (piece.size() > 1 && piece[1] == '/') {
                Report(number, "'/' as the second byte: the reader skips this line");
                continue;
            }
            fields.push_back({number, piece.substr(0, piece.find('\0'))});
        }
    }

    size_t at = 2; // after the title and the author
    if (fields.size() <= at) {
        Report(0, "the file holds no questions");
        return;
    }
    for (; at < fields.size(); at += 6) {
        if (at + 6 > fields.size()) {
            Report(fields[at].line, "the file ends inside this question (" +
                                        std::to_string(fields.size() - at) + " of its 6 lines)");
            break;
        }
        CheckQuestion(fields, at);
    }
}

void Checker::CheckQuestion(const std::vector<Field>& f, size_t at) {
    for (int k = 1; k <= 4; ++k) {
        const Field& option = f[at + k];
        if (blank(option.text)) {
            Report(option.line, "option " + std::to_string(k) + " is empty");
            continue;
        }
        for (int j = 1; j < k; ++j) {
            if (f[at + j].text == option.text) {
                Report(option.line, "option " + std::to_string(k) + " is the same as option " +
                                        std::to_string(j) + " (line " +
                                        std::to_string(f[at + j].line) + ")");
                break;
            }
        }
    }
    const Field& answer = f[at + 5];
    long long value;
    if (!leading_number(answer.text, &value))
        Report(answer.line, "the answer '" + answer.text + "' is not a number");
    else if (value < 1 || value > 4)
        Report(answer.line, "the answer " + std::to_string(value) + " is outside 1-4");
}

int check(const char* fileArg) {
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
    if (file.GetSize(&size) == B_OK && size > TQAndAs::kMaxFileSize) {
        error(path + " is larger than 1 GiB, too large for a question file");
        return 1;
    }
    // Bounded also when the file grows while it is read.
    std::string bytes;
    char block[65536];
    ssize_t n;
    while ((n = file.Read(block, sizeof block)) > 0 &&
           bytes.size() <= static_cast<size_t>(TQAndAs::kMaxFileSize))
        bytes.append(block, static_cast<size_t>(n));
    if (n < 0) {
        error("cannot read " + path);
        return 1;
    }
    if (bytes.size() > static_cast<size_t>(TQAndAs::kMaxFileSize)) {
        error(path + " is larger than 1 GiB, too large for a question file");
        return 1;
    }
    Checker checker(fileArg);
    checker.Run(bytes);
    checker.Print();
    if (checker.Found() == 0) {
        printf("%s: no problems found\n", fileArg);
        return 0;
    }
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // No window: every box is printed on standard error instead of shown.
    console_mode::Enter();
    catch_quit_signals();

    bool force = false;
    std::vector<const char*> files;
    const char* mode = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
            printf("%s\n%s", kUsage, kHelp);
            return 0;
        }
        if (strcmp(a, "--force") == 0) {
            force = true;
        } else if (strcmp(a, "--info") == 0 || strcmp(a, "--check") == 0) {
            if (mode) {
                error("give only one of --info and --check");
                return 2;
            }
            mode = a;
        } else if (strcmp(a, "--") == 0) {
            for (++i; i < argc; ++i)
                files.push_back(argv[i]);
        } else if (a[0] == '-' && a[1] != '\0') {
            error(std::string("unknown option ") + a);
            fputs(kUsage, stderr);
            return 2;
        } else {
            files.push_back(a);
        }
    }
    for (const char* f : files) {
        if (!*f) {
            error("an empty file name");
            return 2;
        }
    }
    if (mode) {
        if (files.size() != 1 || force) {
            error(std::string(mode) + " takes one file and no --force");
            fputs(kUsage, stderr);
            return 2;
        }
        return strcmp(mode, "--info") == 0 ? info(files[0]) : check(files[0]);
    }
    if (files.empty() || files.size() > 2) {
        fputs(kUsage, stderr);
        return 2;
    }
    return convert(files[0], files.size() == 2 ? files[1] : nullptr, force);
}
