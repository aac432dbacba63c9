/*
 * Supplies a clock, a translation of errno values into status codes, and string and list bodies
 * resting on std::string and std::vector. The containers manage the memory; the code around them
 * takes null text in SetTo and << as empty and answers a bad index with 0, false or null.
 */
#include "platform/support/List.h"
#include "platform/support/String.h"
#include "platform/support/SupportDefs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

bigtime_t system_time()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds are cast before multiplying. 2 s and 5,000,000 ns give 2,005,000 microseconds,
    // counted from an arbitrary start, so only differences mean anything.
    return static_cast<bigtime_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

status_t status_from_errno(int err)
{
    switch (err) {
    case 0: return B_OK;
    case ENOENT: return B_ENTRY_NOT_FOUND;
    case EEXIST: return B_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EROFS: return B_PERMISSION_DENIED;
    case ENOTDIR: return B_NOT_A_DIRECTORY;
    case EISDIR: return B_IS_A_DIRECTORY;
    // A file size limit and a used-up quota are reported like a full disk.
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return B_DEVICE_FULL;
    case ENOMEM: return B_NO_MEMORY;
    case EINVAL: return B_BAD_VALUE;
    // Codes without a case, such as EINTR, end up here, and the caller can no longer tell them
    // apart.
    default: return B_IO_ERROR;
    }
}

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
    // Reads at most maxLength bytes, so a longer s needs no NUL.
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
    // Only ever shortens: 9 on "abcde" changes nothing, where resize alone would pad with NULs.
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

BList::BList(int32 blockSize) : fBlockSize(blockSize > 0 ? blockSize : 20) {}

BList::~BList() = default;

// At least a block at a time, and in proportion to the size, so that appending stays
// linear however long the list gets.
static void grow(std::vector<void*>& items, int32 blockSize)
{
    // A full list of 100 with a block of 20 asks for room for 150.
    if (items.size() == items.capacity())
        items.reserve(items.size() + std::max(static_cast<size_t>(blockSize), items.size() / 2));
}

bool BList::AddItem(void* item)
{
    grow(fItems, fBlockSize);
    fItems.push_back(item);
    return true;
}

bool BList::AddItem(void* item, int32 index)
{
    // An index equal to the count is allowed and appends.
    if (index < 0 || index > CountItems())
        return false;
    grow(fItems, fBlockSize);
    fItems.insert(fItems.begin() + index, item);
    return true;
}

bool BList::RemoveItem(void* item)
{
    int32 i = IndexOf(item);
    if (i < 0)
        return false;
    fItems.erase(fItems.begin() + i);
    return true;
}

void* BList::RemoveItem(int32 index)
{
    if (index < 0 || index >= CountItems())
        return nullptr;
    // Fetched first, as erase moves the later pointers down over this place.
    void* item = fItems[static_cast<size_t>(index)];
    fItems.erase(fItems.begin() + index);
    return item;
}

void BList::MakeEmpty() { fItems.clear(); }

void* BList::ItemAt(int32 index) const
{
    if (index < 0 || index >= CountItems())
        return nullptr;
    return fItems[static_cast<size_t>(index)];
}

int32 BList::IndexOf(void* item) const
{
    // Compares addresses, not what they point to. The first match wins, and RemoveItem relies on
    // the -1 for a missing item.
    for (size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i] == item)
            return static_cast<int32>(i);
    return -1;
}
