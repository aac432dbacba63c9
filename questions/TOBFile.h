// Line-oriented reading and writing on the layer's file.
#pragma once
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
    virtual long ReadLine(char* buffer, long size);
    virtual long ReadValidLine(char* buffer, long size);
    virtual long WriteLine(const char* text);
};
