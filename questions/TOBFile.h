// Line-oriented reading and writing on the layer's file.
#pragma once
#include <string_view>

#include "platform/StorageKit.h"

class TTOBFile : public BFile {
public:
    TTOBFile();
    TTOBFile(const BFile& file);
    TTOBFile(const BDirectory* dir, const char* path, uint32 openMode);
    TTOBFile(const char* path, uint32 openMode);
    TTOBFile(const BEntry* entry, uint32 openMode);
    TTOBFile(const entry_ref* ref, uint32 openMode);
    ~TTOBFile() override;

    virtual bool Eof();
    // Up to size - 1 bytes of the next line, NUL-terminated; the line feed is consumed but
    // not kept, and a longer line leaves its rest for the next call.
    virtual long ReadLine(char* buffer, long size);
    virtual long ReadValidLine(char* buffer, long size);
    virtual long WriteLine(const char* text);

    // How the lines of a form end, for the line reader.
    struct LineForm {
        char end = '\n';             // the byte that ends a line
        char nul = '\0';             // the byte that ends a line's text (scrambled with the rest)
        bool passOverRest = false;   // a line too long for the buffer: its rest is skipped,
                                     // else it is read as the next line
    };
    struct LineRead {
        // The line's bytes without its end: in the file's read-ahead bytes (valid until the
        // next read) when the line lies wholly there, else copied into the buffer.
        std::string_view bytes;
        size_t text = 0;     // bytes before the first `nul` byte
        bool ended = false;  // the line's end byte was reached and consumed
        bool atEnd = false;  // nothing was left to read
    };
    // The line reader behind ReadLine: scans the file's read-ahead bytes in place and keeps
    // Position() exactly behind what it consumed, for every later reader of the object.
    LineRead NextLine(const LineForm& form, char* buffer, long size);
    // What ReadValidLine returns: not empty, neither first nor second byte a '/'.
    static bool IsValidLine(std::string_view text)
    {
        return !text.empty() && text[0] != '/' && !(text.size() > 1 && text[1] == '/');
    }

private:
    LineRead NextLineAside(const LineForm& form, char* buffer, long size);
    LineRead NextLineAcross(const LineForm& form, char* buffer, size_t room);
};
