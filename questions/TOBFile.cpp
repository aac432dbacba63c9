#include "questions/TOBFile.h"

#include <cstring>

TTOBFile::TTOBFile() = default;
TTOBFile::TTOBFile(const BFile& file) : BFile(file) {}
TTOBFile::TTOBFile(const BDirectory* dir, const char* path, uint32 openMode)
    : BFile(dir, path, openMode)
{
}
TTOBFile::TTOBFile(const char* path, uint32 openMode) : BFile(path, openMode) {}
TTOBFile::TTOBFile(const BEntry* entry, uint32 openMode) : BFile(entry, openMode) {}
TTOBFile::TTOBFile(const entry_ref* ref, uint32 openMode) : BFile(ref, openMode) {}
TTOBFile::~TTOBFile() = default;

bool TTOBFile::Eof()
{
    // The read-ahead buffer answers without a system call; it reads the file afresh once
    // it is used up, so a file changed before it was opened is seen as it is.
    if (IsReadable())
        return IsAtEnd();
    off_t size;
    if (GetSize(&size) != B_OK)
        return true;
    return Position() >= size;
}

long TTOBFile::ReadLine(char* buffer, long size)
{
    if (!buffer || size < 1)
        return 0;
    long i = 0;
    while (i < size - 1) {
        if (Eof())
            break;
        char c;
        if (Read(&c, 1) != 1)
            break;
        if (c == '\n')
            break;
        buffer[i++] = c;
    }
    buffer[i] = '\0';
    return i;
}

long TTOBFile::ReadValidLine(char* buffer, long size)
{
    if (!buffer || size < 2)
        return 0;
    while (!Eof()) {
        off_t before = Position();
        long n = ReadLine(buffer, size);
        if (buffer[0] != '\0' && buffer[0] != '/' && buffer[1] != '/')
            return n;
        // A read that consumed nothing would never reach the end.
        if (Position() == before)
            break;
    }
    return 0;
}

long TTOBFile::WriteLine(const char* text)
{
    const char* line = text ? text : "";
    ssize_t written = Write(line, strlen(line));
    return static_cast<long>(written + Write("\n", 1));
}
