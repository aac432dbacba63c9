#include "platform/support/String.h"

#include <algorithm>
#include <cstring>
#include <string>

BString::BString(const char* s, int32 maxLength) { SetTo(s, maxLength); }

char BString::ByteAt(int32 index) const
{
    if (index < 0 || index >= Length())
        return 0;
    return fStr[static_cast<size_t>(index)];
}

BString& BString::SetTo(const char* s)
{
    fStr = s ? s : "";
    return *this;
}

BString& BString::SetTo(const char* s, int32 maxLength)
{
    if (!s || maxLength <= 0) {
        fStr.clear();
        return *this;
    }
    fStr.assign(s, strnlen(s, static_cast<size_t>(maxLength)));
    return *this;
}

BString& BString::SetToBytes(const char* s, size_t n)
{
    // Building afresh is cheaper than assigning into the old storage (no overlap checks);
    // the question loader fills hundreds of thousands of strings this way.
    if (fStr.empty())
        fStr = std::string(s, n);
    else
        fStr.assign(s, n);
    return *this;
}

BString& BString::Truncate(int32 newLength)
{
    if (newLength >= 0 && newLength < Length())
        fStr.resize(static_cast<size_t>(newLength));
    return *this;
}

BString& BString::operator<<(const char* s)
{
    if (s)
        fStr += s;
    return *this;
}

BString& BString::operator<<(int32 n)
{
    fStr += std::to_string(n);
    return *this;
}

BString& BString::operator<<(uint32 n)
{
    fStr += std::to_string(n);
    return *this;
}

BString& BString::operator<<(int64 n)
{
    fStr += std::to_string(n);
    return *this;
}

char* BString::LockBuffer(int32 maxLength)
{
    fStr.resize(static_cast<size_t>(std::max<int32>(0, maxLength)));
    return fStr.data();
}

BString& BString::UnlockBuffer(int32 length)
{
    if (length >= 0 && static_cast<size_t>(length) < fStr.size())
        fStr.resize(static_cast<size_t>(length));
    return *this;
}
