// A what code plus named fields (int32, int64, bool, float, string, entry_ref, pointer).
#pragma once
#include "platform/storage/StorageDefs.h"
#include "platform/support/SupportDefs.h"
#include <string>
#include <variant>
#include <vector>

class BString;

enum : uint32 {
    B_QUIT_REQUESTED = '_QRQ',
    B_ABOUT_REQUESTED = '_ABR',
    B_REFS_RECEIVED = '_RRC',
    B_KEY_DOWN = '_KYD',
    // A key let go: "bytes" as its B_KEY_DOWN had them.
    B_KEY_UP = '_KYU',
    // A key that gives no character: "key" (the desktop's key code), "modifiers".
    B_UNMAPPED_KEY_DOWN = '_UKD',
    B_PULSE = '_PUL',
    // Posted to a window made B_NOT_CLOSABLE when the user or the window manager asks to
    // close it anyway; the window ignores it unless it handles it.
    B_CLOSE_ATTEMPTED = '_CLA',
};

enum : type_code {
    B_INT32_TYPE = 'LONG',
    B_INT64_TYPE = 'LLNG',
    B_BOOL_TYPE = 'BOOL',
    B_FLOAT_TYPE = 'FLOT',
    B_STRING_TYPE = 'CSTR',
    B_REF_TYPE = 'RREF',
    B_POINTER_TYPE = 'PNTR',
};

class BMessage {
public:
    BMessage() = default;
    explicit BMessage(uint32 what) : what(what) {}

    uint32 what = 0;

    status_t AddInt32(const char* name, int32 value);
    status_t AddInt64(const char* name, int64 value);
    status_t AddBool(const char* name, bool value);
    status_t AddFloat(const char* name, float value);
    status_t AddString(const char* name, const char* value);
    status_t AddRef(const char* name, const entry_ref* ref);
    status_t AddPointer(const char* name, const void* ptr);

    status_t FindInt32(const char* name, int32* value) const { return FindInt32(name, 0, value); }
    status_t FindInt32(const char* name, int32 index, int32* value) const;
    status_t FindInt64(const char* name, int64* value) const;
    status_t FindBool(const char* name, bool* value) const;
    status_t FindFloat(const char* name, float* value) const;
    status_t FindString(const char* name, const char** value) const {
        return FindString(name, 0, value);
    }
    status_t FindString(const char* name, int32 index, const char** value) const;
    status_t FindString(const char* name, BString* value) const;
    status_t FindRef(const char* name, entry_ref* ref) const { return FindRef(name, 0, ref); }
    status_t FindRef(const char* name, int32 index, entry_ref* ref) const;
    status_t FindPointer(const char* name, void** ptr) const;

    bool HasName(const char* name) const;
    // Number of values under the name; B_NAME_NOT_FOUND when there is none.
    status_t GetInfo(const char* name, type_code* type, int32* count) const;
    int32 CountNames() const { return static_cast<int32>(fFields.size()); }
    void MakeEmpty() { fFields.clear(); }

public:
    using Value = std::variant<int32, int64, bool, float, std::string, entry_ref, const void*>;
    struct Field {
        std::string name;
        type_code type;
        std::vector<Value> values;
    };

private:
    status_t Add(const char* name, type_code type, Value v);
    const Value* Find(const char* name, type_code type, int32 index, status_t* err) const;
    std::vector<Field> fFields;
};
