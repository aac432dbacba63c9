/*
 * Keeps an INI-style text file in memory as a list of sections, each with comments and key/value
 * pairs. Constructors and SetTo end in Init, whose Load parses the file line by line into that
 * list. Reads and writes of values then touch only the current section in memory, and changes set
 * `modified`. Flush rewrites the file from the list when that flag is set or it is forced.
 * Teardown has a fixed order: Flush needs both the sections and the open file, so DestroyVar and
 * BFile::Unset come after it.
 */
#include "settings/IniFile.h"

#include <cstdio>
#include <cstring>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "questions/StrFuncs.h"

namespace {

// Holds what stands before the first header. Flush recognises it by this name and writes no header
// for it.
const char* const kGlobalName = "_TIniF_GlobalSec";

// Numbers in the file never depend on the desktop's locale.
std::istringstream number_stream(const char* text) {
    std::istringstream in(text ? text : "");
    in.imbue(std::locale::classic());
    return in;
}

// The value's leading number, as a standard stream reads it: "10 ; ten" gives 10. False
// when the value does not begin with a number that fits.
template <typename T> bool parse_leading(const char* text, T* out) {
    std::istringstream in = number_stream(text);
    // A failed extraction can store 0 or the type's limit in v, so the local keeps *out as it was.
    T v{};
    if (!(in >> v))
        return false;
    *out = v;
    return true;
}

// Red, green, blue and alpha, separated by white space, as in "255 128 0 255". With fewer than
// four numbers, or one outside 0 to 255, *out stays untouched.
bool parse_color(const char* text, rgb_color* out) {
    std::istringstream in = number_stream(text);
    // Read as int because a stream would extract a uint8 as a single character.
    int c[4];
    for (int& v : c)
        if (!(in >> v) || v < 0 || v > 255)
            return false;
    *out = make_color(static_cast<uint8>(c[0]), static_cast<uint8>(c[1]), static_cast<uint8>(c[2]),
                      static_cast<uint8>(c[3]));
    return true;
}

// Zero and negative lengths become 1, so the buffers of maxLen + 1 bytes hold at least one
// character and its NUL.
int32 clamp_length(int32 maxLen) {
    return maxLen > 0 ? maxLen : 1;
}

// Settings come only from a regular file (links followed): a FIFO would hold the start for
// ever and a device would be read without end. Replacing one fails the same way.
uint32 regular_only(uint32 openMode) {
    return openMode | B_REGULAR_FILE_ONLY;
}

// The defaults hold then; the user learns why from this line.
void tell_refused(const BFile& file, uint32 openMode, const std::string& path) {
    // The low two bits are the access mode: a refusal is reported for read-only opens, not for
    // those that would write.
    if (file.InitCheck() == B_NOT_A_REGULAR_FILE && (openMode & 3) == B_READ_ONLY)
        fprintf(stderr, "settings: %s is not a regular file; it is not read\n", path.c_str());
}

std::string path_of(const BEntry* entry) {
    return entry && entry->InitCheck() == B_OK ? entry->FullPath() : "";
}

std::string path_of(const entry_ref* ref) {
    return ref ? ref->Path() : "";
}

std::string path_of(const BDirectory* dir, const char* name) {
    std::string leaf = name ? name : "";
    // An absolute name stands alone; "/home/a" with "x.ini" gives "/home/a/x.ini". For an empty
    // name leaf[0] is the string's NUL, so the test is still valid.
    return dir && dir->InitCheck() == B_OK && leaf[0] != '/' ? dir->FullPath() + "/" + leaf : leaf;
}

} // namespace

// ---------------------------------------------------------------- construction

TIniFile::TIniFile(int32 maxLength) : sections(20) {
    Init(maxLength);
}

TIniFile::TIniFile(const BFile& file, int32 maxLength) : TTOBFile(file), sections(20) {
    Init(maxLength);
}

TIniFile::TIniFile(const BDirectory* dir, const char* name, uint32 openMode, int32 maxLength)
    : TTOBFile(dir, name, regular_only(openMode)), sections(20) {
    // A constructor has no status to return, so B_OK is only a filler here; callers learn of a
    // failed open from InitCheck.
    Bound(B_OK, openMode, maxLength, path_of(dir, name));
}

TIniFile::TIniFile(const char* path, uint32 openMode, int32 maxLength)
    : TTOBFile(path, regular_only(openMode)), sections(20) {
    Bound(B_OK, openMode, maxLength, path ? path : "");
}

TIniFile::TIniFile(const BEntry* entry, uint32 openMode, int32 maxLength)
    : TTOBFile(entry, regular_only(openMode)), sections(20) {
    Bound(B_OK, openMode, maxLength, path_of(entry));
}

TIniFile::TIniFile(const entry_ref* ref, uint32 openMode, int32 maxLength)
    : TTOBFile(ref, regular_only(openMode)), sections(20) {
    Bound(B_OK, openMode, maxLength, path_of(ref));
}

TIniFile::~TIniFile() {
    Flush(false);
    DestroyVar();
    // Closing commits an atomic replacement unless a write failed.
    BFile::Unset();
}

void TIniFile::Init(int32 maxLength) {
    modified = false;
    writeStatus = B_OK;
    // Must precede Load, which sizes its buffers and creates its sections with maxLen.
    maxLen = clamp_length(maxLength);
    curSection = nullptr;
    Load();
    // Load creates the global section first, even without a readable file, so this is that section
    // and not null.
    curSection = static_cast<TIniFileSection*>(sections.FirstItem());
}

void TIniFile::DestroyVar() {
    // The list holds untyped pointers and frees nothing itself; the cast is needed for the
    // section's destructor to run.
    for (int32 i = sections.CountItems() - 1; i >= 0; --i)
        delete static_cast<TIniFileSection*>(sections.ItemAt(i));
    sections.MakeEmpty();
    // Nothing may point at a freed section.
    curSection = nullptr;
}

// ---------------------------------------------------------------- binding

status_t TIniFile::SetTo(const entry_ref* ref, uint32 openMode, int32 maxLength) {
    Unset();
    // Unset has already written pending changes to the old file and emptied the list. The new file
    // is opened while the arguments are evaluated, so it is in place when Bound loads from it.
    return Bound(BFile::SetTo(ref, regular_only(openMode)), openMode, maxLength, path_of(ref));
}

status_t TIniFile::SetTo(const BEntry* entry, uint32 openMode, int32 maxLength) {
    Unset();
    return Bound(BFile::SetTo(entry, regular_only(openMode)), openMode, maxLength, path_of(entry));
}

status_t TIniFile::SetTo(const char* path, uint32 openMode, int32 maxLength) {
    Unset();
    return Bound(BFile::SetTo(path, regular_only(openMode)), openMode, maxLength, path ? path : "");
}

status_t TIniFile::SetTo(const BDirectory* dir, const char* name, uint32 openMode,
                         int32 maxLength) {
    Unset();
    return Bound(BFile::SetTo(dir, name, regular_only(openMode)), openMode, maxLength,
                 path_of(dir, name));
}

status_t TIniFile::Bound(status_t status, uint32 openMode, int32 maxLength,
                         const std::string& path) {
    tell_refused(*this, openMode, path);
    // Runs even when the open failed: the object then still has its global section, and values can
    // be written and read in memory.
    Init(maxLength);
    return status;
}

void TIniFile::Unset() {
    Flush(false);
    DestroyVar();
    BFile::Unset();
}

status_t TIniFile::Close() {
    status_t status = InitCheck();
    if (status == B_OK) {
        // The result is ignored because false also means that there was nothing to write; a real
        // failure is kept in writeStatus, which below takes precedence over the result of Commit.
        Flush(false);
        status_t committed = Commit();
        status = writeStatus != B_OK ? writeStatus : committed;
    }
    Unset();
    return status;
}

// ---------------------------------------------------------------- reading and writing

void TIniFile::Load() {
    // Room for maxLen characters and a NUL. A longer line arrives in pieces, each parsed as a
    // line: with maxLen 8, "name = abcdef" gives "name = a" and then "bcdef", which has no key.
    std::vector<char> line(static_cast<size_t>(maxLen) + 1);
    std::vector<char> key(static_cast<size_t>(maxLen) + 1);
    std::vector<char> value(static_cast<size_t>(maxLen) + 1);

    TIniFileSection* filling = CreateSection(kGlobalName);
    // A file opened for writing only cannot be read (and starts empty in use).
    if (InitCheck() != B_OK || !IsReadable())
        return;
    while (!Eof()) {
        // Even an empty line moves the position past its line feed, so an unchanged position means
        // that nothing was consumed.
        off_t before = Position();
        ReadLine(line.data(), maxLen + 1);
        if (Position() <= before)
            break; // a read error: stop rather than spin
        ParseLine(line.data(), key.data(), value.data(), &filling);
    }
}

// Sorts one line into a comment, a header or a pair. *filling is the section that receives
// entries; a header replaces it for the lines that follow.
void TIniFile::ParseLine(char* line, char* key, char* value, TIniFileSection** filling) {
    trimleft(line, line);
    switch (line[0]) {
    case '\0':
        return;
    case ';':
        trim(value, line + 1);
        (*filling)->AddComment(value);
        return;
    case '[': {
        // Positions count from 1 and 0 means not found. "[ab]" gives 4, so two characters are
        // taken from position 2; "[]" gives 2 and leaves the name empty. A repeated header starts
        // another section instead of continuing the first.
        int close = instr(line, "]", 1);
        if (close > 2)
            mid(key, line, 2, close - 2);
        else
            key[0] = '\0'; // "[]", or no closing bracket
        trim(key, key);
        *filling = CreateSection(key);
        return;
    }
    default: {
        int equals = instr(line, "=", 1);
        // For "a = b" this is 3: the key comes from the two characters before it, and line + 3 is
        // the text just behind the sign. Without a sign the whole line becomes the value of an
        // empty key.
        if (equals == 0) {
            key[0] = '\0';
            trim(value, line);
        } else {
            if (equals > 1)
                mid(key, line, 1, equals - 1);
            else
                key[0] = '\0';
            trim(key, key);
            trim(value, line + equals);
        }
        (*filling)->CreatePair(key, value);
        return;
    }
    }
}

// True means that the whole file was written; false covers a failure as well as nothing to do or
// no writable file.
bool TIniFile::Flush(bool force) {
    if (!modified && !force)
        return false;
    // Cleared before writing, so the Flush inside a following Unset does not write the file again.
    modified = false;
    if (InitCheck() != B_OK || !IsWritable())
        return false;

    auto failed = [this](status_t status) {
        // The first error is kept until the next Init. A write of 0 bytes carries no error code
        // and is recorded as B_IO_ERROR.
        if (writeStatus == B_OK)
            writeStatus = status < 0 ? status : B_IO_ERROR;
        return false;
    };
    off_t start = Seek(0, SEEK_FROM_START);
    bool ok = start == 0 || failed(static_cast<status_t>(start));
    status_t emptied = SetSize(0);
    // `ok` stands last so that a SetSize failure is passed to failed() even when the seek had
    // failed already.
    ok = (emptied == B_OK || failed(emptied)) && ok;
    // Each line and its line feed; a short write is followed by another, which says why.
    auto put = [&](const std::string& text) {
        std::string line = text + "\n";
        for (size_t done = 0; done < line.size();) {
            ssize_t n = Write(line.data() + done, line.size() - done);
            if (n <= 0) {
                ok = failed(static_cast<status_t>(n));
                return;
            }
            done += static_cast<size_t>(n);
        }
    };
    std::vector<char> comment(static_cast<size_t>(maxLen) + 1);
    for (int32 i = 0; i < sections.CountItems(); ++i) {
        auto* section = static_cast<TIniFileSection*>(sections.ItemAt(i));
        if (strcmp(section->name, kGlobalName) != 0)
            put(std::string("[ ") + section->name + " ]");
        // Reading comments through the public ReadComment uses this position too; without the
        // reset, those already read would be left out of the file.
        section->commentPos = 0;
        while (section->ReadComment(comment.data()))
            put(std::string("; ") + comment.data());
        // Pairs follow all the section's comments, so a comment that stood between two pairs moves
        // above them when the file is rewritten.
        for (int32 j = 0; j < section->pairs.CountItems(); ++j) {
            auto* pair = static_cast<TIniFilePair*>(section->pairs.ItemAt(j));
            put(std::string(pair->key) + " = " + pair->value);
        }
        // The blank line between sections is dropped again by ParseLine, so repeated saves do not
        // pile them up.
        put("");
    }
    return ok;
}

// ---------------------------------------------------------------- sections

TIniFileSection* TIniFile::FindSection(const char* name) {
    return ini_find(sections, &TIniFileSection::name, name, maxLen);
}

TIniFileSection* TIniFile::CreateSection(const char* name, int32 index) {
    auto* section = new TIniFileSection(maxLen);
    section->SetName(name);
    // A negative or unusable index falls back to appending, so the new section ends up in the list
    // that DestroyVar frees.
    if (index < 0 || !sections.AddItem(section, index))
        sections.AddItem(section);
    return section;
}

bool TIniFile::ChangeSection(const char* name) {
    TIniFileSection* section = FindSection(name);
    // Creating a section does not set `modified`; an empty new one reaches the file only with
    // another change or a forced Flush.
    curSection = section ? section : CreateSection(name);
    return true;
}

bool TIniFile::SectionExists(const char* name) {
    return FindSection(name) != nullptr;
}

bool TIniFile::DeleteSection(const char* name) {
    TIniFileSection* section = FindSection(name);
    if (!section)
        return false;
    sections.RemoveItem(section);
    // The replacement goes in at index 0, since pairs without a header must come first in the
    // file. It must exist before curSection falls back to the first item below.
    if (strcmp(section->name, kGlobalName) == 0)
        CreateSection(kGlobalName, 0);
    if (section == curSection)
        curSection = static_cast<TIniFileSection*>(sections.FirstItem());
    delete section;
    modified = true;
    return true;
}

void TIniFile::EnumSections(BList* list) {
    ini_append_names(sections, &TIniFileSection::name, list);
}

// ---------------------------------------------------------------- keys of the current section

TIniFilePair* TIniFile::CurrentPair(const char* key) {
    // Null stands for a missing section as well as a missing key, so callers treat both as not
    // found.
    return curSection ? curSection->FindPair(key) : nullptr;
}

bool TIniFile::KeyExists(const char* key) {
    return CurrentPair(key) != nullptr;
}

void TIniFile::EnumKeys(BList* list) {
    if (curSection)
        curSection->EnumKeys(list);
}

bool TIniFile::DeleteKey(const char* key) {
    if (!curSection || !curSection->DeletePair(key))
        return false;
    modified = true;
    return true;
}

bool TIniFile::ReadComment(char* buffer) {
    return curSection ? curSection->ReadComment(buffer) : false;
}

void TIniFile::WriteComment(const char* text) {
    if (!curSection)
        return;
    curSection->AddComment(text);
    modified = true;
}

// The buffer must hold maxLen + 1 bytes. A null buffer just asks whether the key exists.
bool TIniFile::ReadValue(const char* key, char* value) {
    TIniFilePair* pair = CurrentPair(key);
    if (!pair)
        return false;
    if (value)
        ini_copy(value, pair->value, maxLen);
    return true;
}

bool TIniFile::ReadValue(const char* key, char* buffer, int32 bufSize) {
    TIniFilePair* pair = CurrentPair(key);
    if (!pair)
        return false;
    // The last byte is kept for the NUL: a bufSize of 10 allows 9 characters.
    if (buffer && bufSize > 0)
        ini_copy(buffer, pair->value, bufSize - 1);
    return true;
}

// A key that exists answers true; the target changes only when the value begins with a number.
template <typename T> static bool read_number(TIniFilePair* pair, T* value) {
    if (!pair)
        return false;
    if (value)
        parse_leading(pair->value, value);
    return true;
}

bool TIniFile::ReadValue(const char* key, bool* value) {
    TIniFilePair* pair = CurrentPair(key);
    if (!pair)
        return false;
    int64 n;
    // Only 0 and 1 count: "1 ; on" gives true, while "2" or "yes" leaves *value alone. n is looked
    // at only after parsing has set it.
    if (value && parse_leading(pair->value, &n) && (n == 0 || n == 1))
        *value = n == 1;
    return true;
}

// "3000000000" does not fit, so *value keeps its default although the answer is true; the int64
// overload reads it.
bool TIniFile::ReadValue(const char* key, int32* value) {
    return read_number(CurrentPair(key), value);
}

bool TIniFile::ReadValue(const char* key, int64* value) {
    return read_number(CurrentPair(key), value);
}

bool TIniFile::ReadValue(const char* key, float* value) {
    return read_number(CurrentPair(key), value);
}

bool TIniFile::ReadValue(const char* key, rgb_color* value) {
    TIniFilePair* pair = CurrentPair(key);
    if (!pair)
        return false;
    if (value)
        parse_color(pair->value, value);
    return true;
}

void TIniFile::StoreValue(const char* key, const char* text) {
    // After Unset there is no current section, and the value is dropped without notice.
    if (!curSection)
        return;
    TIniFilePair* pair = curSection->FindPair(key);
    if (!pair)
        pair = curSection->CreatePair(key, "");
    pair->SetValue(text, maxLen);
    modified = true;
}

void TIniFile::WriteValue(const char* key, const char* value) {
    StoreValue(key, value);
}

void TIniFile::WriteValue(const char* key, bool value) {
    StoreValue(key, value ? "1" : "0");
}

void TIniFile::WriteValue(const char* key, int32 value) {
    StoreValue(key, std::to_string(value).c_str());
}

void TIniFile::WriteValue(const char* key, int64 value) {
    StoreValue(key, std::to_string(value).c_str());
}

void TIniFile::WriteValue(const char* key, float value) {
    // The %g form with 6 significant digits, whatever the locale.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    // 0.1f is stored as "0.1", and 1234567 as "1.23457e+06", which reads back as 1234570.
    out << std::setprecision(6) << static_cast<double>(value);
    StoreValue(key, out.str().c_str());
}

void TIniFile::WriteValue(const char* key, rgb_color value) {
    // Same order and spacing as parse_color expects; to_string widens each uint8 to int and so
    // gives digits.
    std::string text = std::to_string(value.red) + " " + std::to_string(value.green) + " " +
                       std::to_string(value.blue) + " " + std::to_string(value.alpha);
    StoreValue(key, text.c_str());
}
