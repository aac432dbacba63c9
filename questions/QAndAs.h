// A question set and the two forms of question file it is read from and written to.
#pragma once
#include "platform/SupportKit.h"
#include <string_view>
#include <utility>
#include <vector>

class TTOBFile;

// The form of a question file, named by its first line.
enum TQAndAFmt {
    fmtUnknown = 0,
    fmtTxt1 = 1, // "KWQA$T1": plain lines written by people
    fmtBin1 = 2, // "KWQA$B1": every line scrambled with the line mask
};

// One question: its text, four options and the 1-based number of the correct one.
class TQAndA {
public:
    TQAndA() : used(false), answer(0) {}
    bool used;    // picked in the current battle
    int32 answer; // option k is correct when answer == k
    BString options[4];
    BString ques;
};

// A title, an author and the questions in file order; owns the questions it lists. The
// questions read from a file lie in the set's own storage and their texts borrow the file's
// bytes: they are the set's to destroy, never to be deleted by whoever takes one out.
class TQAndAs : public BList {
public:
    TQAndAs();
    ~TQAndAs() override;
    TQAndAs(const TQAndAs&) = delete;
    TQAndAs& operator=(const TQAndAs&) = delete;

    // The largest question file read: five times a set of a million questions.
    static constexpr off_t kMaxFileSize = off_t(1) << 30;

    // Appends the questions of the named file; true when the set then holds one or more.
    // Only a regular file (links followed) of at most kMaxFileSize bytes is read.
    bool Load(const char* name);
    // Writes the set in the given form, replacing an existing file only when the user agrees.
    bool Save(const char* name, TQAndAFmt fmt);
    const char* Title() const { return title; }
    const char* Author() const { return author; }
    TQAndAFmt Format() const { return format; }
    // Empties title, author and the list; the form stays.
    void Clear();

    // The reading and writing steps, each on the open file.
    TQAndAFmt DistinguishFmt(TTOBFile& file);
    bool ReadTxt1Line(TTOBFile& file, char* buffer);
    bool ReadBin1Line(TTOBFile& file, char* buffer);
    // Every question of the rest of the file, appended: the file is taken in one read, so
    // Position() then lies at its end. True when one or more were appended.
    bool ReadTxt1QAndAs(TTOBFile& file);
    bool ReadBin1QAndAs(TTOBFile& file);
    bool WriteHeader(TTOBFile& file, const char* header);
    bool WriteBin1Line(TTOBFile& file, const char* text);
    bool WriteBin1QAndA(TTOBFile& file, TQAndA* qa);
    bool WriteTxt1Line(TTOBFile& file, const char* text);
    bool WriteTxt1QAndA(TTOBFile& file, TQAndA* qa);
    void WriteBin1Ivt(char* text);
    void ReadBin1Ivt(char* line);

    char author[1025];
    char title[1025];
    TQAndAFmt format;

private:
    template <bool Dedicated> struct QuestionLines;
    bool ReadQAndAs(TTOBFile& file, bool dedicated);
    // A new block of the set's storage with room for about `expected` questions: its first
    // and its end. (Returned, not written through pointers, so that the reader's state
    // stays in registers.)
    std::pair<TQAndA*, TQAndA*> NewRoom(size_t expected);
    // The next line of each form, its text ending at the first NUL, in the buffer.
    bool NextTxt1Line(TTOBFile& file, char* buffer, std::string_view* line);
    bool NextBin1Line(TTOBFile& file, char* buffer, std::string_view* line);
    // A question's six lines through the form's line writer; the dedicated form keeps only
    // the answer's first character.
    bool WriteQAndA(TTOBFile& file, const TQAndA* qa,
                    bool (TQAndAs::*writeLine)(TTOBFile&, const char*), bool firstCharOfAnswer);

    // The bytes of the files read, and blocks of room for `capacity` questions made from
    // them (0 for a file's bytes).
    struct Storage {
        BBlock* block;
        size_t capacity;
    };
    std::vector<Storage> storage;
};
