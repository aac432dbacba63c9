/*
 * Keeps bare pointers in a vector and answers a bad index with false or null. The pointers are
 * compared and shifted but never followed or freed, so the lifetime of what they point to is the
 * caller's business.
 */
#include "platform/support/List.h"

#include <algorithm>

BList::BList(int32 blockSize) : fBlockSize(blockSize > 0 ? blockSize : 20) {}

BList::~BList() = default;

// At least a block at a time, and in proportion to the size, so that appending stays
// linear however long the list gets.
static void grow(std::vector<void*>& items, int32 blockSize) {
    // With a block of 20 the room asked for goes 20, 40, 60, then 90, once half the size exceeds
    // the block.
    if (items.size() == items.capacity())
        items.reserve(items.size() + std::max(static_cast<size_t>(blockSize), items.size() / 2));
}

void BList::Grow() {
    grow(fItems, fBlockSize);
}

bool BList::AddItem(void* item, int32 index) {
    if (index < 0 || index > CountItems())
        return false;
    grow(fItems, fBlockSize);
    fItems.insert(fItems.begin() + index, item);
    return true;
}

// Only the first of several equal pointers goes.
bool BList::RemoveItem(void* item) {
    int32 i = IndexOf(item);
    if (i < 0)
        return false;
    fItems.erase(fItems.begin() + i);
    return true;
}

void* BList::RemoveItem(int32 index) {
    return take_item(fItems, index);
}

void BList::MakeEmpty() {
    fItems.clear();
}

void* BList::ItemAt(int32 index) const {
    if (index < 0 || index >= CountItems())
        return nullptr;
    return fItems[static_cast<size_t>(index)];
}

int32 BList::IndexOf(void* item) const {
    for (size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i] == item)
            return static_cast<int32>(i);
    return -1;
}
