/*
 * Stores a message as a list of named fields, each with one type and one or more values. The typed
 * Add calls go through Add and the typed lookups through Find, which checks name, then type, then
 * index and reports the first mismatch. The type code decides which alternative of Value is read
 * back, so each Add call must pair its code with the C++ type that the matching lookup passes to
 * std::get.
 */
#include "platform/app/Message.h"
#include "platform/support/String.h"

// Adding under an existing name appends, so indexes follow call order: AddInt32("x", 5) then
// AddInt32("x", 7) puts 7 at index 1. The first value fixes the field's type; another type under
// that name returns B_BAD_TYPE and changes nothing.
status_t BMessage::Add(const char* name, type_code type, Value v) {
    if (!name)
        return B_BAD_VALUE;
    for (auto& f : fFields) {
        if (f.name == name) {
            if (f.type != type)
                return B_BAD_TYPE;
            f.values.push_back(std::move(v));
            return B_OK;
        }
    }
    fFields.push_back(Field{name, type, {std::move(v)}});
    return B_OK;
}

// The result points into the field's own storage, so a later Add may invalidate it. err is written
// on every path and must not be null.
const BMessage::Value* BMessage::Find(const char* name, type_code type, int32 index,
                                      status_t* err) const {
    for (const auto& f : fFields) {
        if (name && f.name == name) {
            if (f.type != type) {
                *err = B_BAD_TYPE;
                return nullptr;
            }
            if (index < 0 || index >= static_cast<int32>(f.values.size())) {
                *err = B_BAD_INDEX;
                return nullptr;
            }
            *err = B_OK;
            return &f.values[static_cast<size_t>(index)];
        }
    }
    *err = B_NAME_NOT_FOUND;
    return nullptr;
}

status_t BMessage::AddInt32(const char* n, int32 v) {
    return Add(n, B_INT32_TYPE, v);
}
status_t BMessage::AddInt64(const char* n, int64 v) {
    return Add(n, B_INT64_TYPE, v);
}
status_t BMessage::AddBool(const char* n, bool v) {
    return Add(n, B_BOOL_TYPE, v);
}
status_t BMessage::AddFloat(const char* n, float v) {
    return Add(n, B_FLOAT_TYPE, v);
}
status_t BMessage::AddString(const char* n, const char* v) {
    return Add(n, B_STRING_TYPE, std::string(v ? v : ""));
}
status_t BMessage::AddRef(const char* n, const entry_ref* r) {
    return r ? Add(n, B_REF_TYPE, *r) : B_BAD_VALUE;
}
status_t BMessage::AddPointer(const char* n, const void* p) {
    // Keeps only the address; the message neither copies nor owns what it points to.
    return Add(n, B_POINTER_TYPE, p);
}

// A null out just tests for the value. On failure *out is left as it was.
template <typename T> static status_t find_as(const BMessage::Value* v, status_t err, T* out) {
    if (!v)
        return err;
    if (out)
        *out = std::get<T>(*v);
    return B_OK;
}

status_t BMessage::FindInt32(const char* n, int32 i, int32* v) const {
    status_t e = B_ERROR;
    return find_as(Find(n, B_INT32_TYPE, i, &e), e, v);
}
status_t BMessage::FindInt64(const char* n, int64* v) const {
    status_t e = B_ERROR;
    return find_as(Find(n, B_INT64_TYPE, 0, &e), e, v);
}
status_t BMessage::FindBool(const char* n, bool* v) const {
    status_t e = B_ERROR;
    return find_as(Find(n, B_BOOL_TYPE, 0, &e), e, v);
}
status_t BMessage::FindFloat(const char* n, float* v) const {
    status_t e = B_ERROR;
    return find_as(Find(n, B_FLOAT_TYPE, 0, &e), e, v);
}
// The text still belongs to the message, so the caller must copy it to keep it beyond the
// message's life.
status_t BMessage::FindString(const char* n, int32 i, const char** v) const {
    status_t e = B_ERROR;
    const Value* val = Find(n, B_STRING_TYPE, i, &e);
    if (!val)
        return e;
    if (v)
        *v = std::get<std::string>(*val).c_str();
    return B_OK;
}
status_t BMessage::FindString(const char* n, BString* v) const {
    const char* s;
    status_t e = FindString(n, 0, &s);
    // s is set only on B_OK, so the status has to be tested before s is read.
    if (e == B_OK && v)
        v->SetTo(s);
    return e;
}
status_t BMessage::FindRef(const char* n, int32 i, entry_ref* r) const {
    status_t e = B_ERROR;
    return find_as(Find(n, B_REF_TYPE, i, &e), e, r);
}
status_t BMessage::FindPointer(const char* n, void** p) const {
    status_t e = B_ERROR;
    const Value* val = Find(n, B_POINTER_TYPE, 0, &e);
    if (!val)
        return e;
    // Values are held as const void*, so const is cast away here even if the object was added as
    // const.
    if (p)
        *p = const_cast<void*>(std::get<const void*>(*val));
    return B_OK;
}

bool BMessage::HasName(const char* name) const {
    for (const auto& f : fFields)
        if (name && f.name == name)
            return true;
    return false;
}

status_t BMessage::GetInfo(const char* name, type_code* type, int32* count) const {
    for (const auto& f : fFields) {
        if (name && f.name == name) {
            if (type)
                *type = f.type;
            if (count)
                *count = static_cast<int32>(f.values.size());
            return B_OK;
        }
    }
    return B_NAME_NOT_FOUND;
}
