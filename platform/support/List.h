// An ordered list of pointers that does not own them.
#pragma once
#include "platform/support/SupportDefs.h"
#include <vector>

// Takes the item at index out of a list of pointers; null when there is none.
template <typename T> T* take_item(std::vector<T*>& items, int32 index) {
    if (index < 0 || index >= static_cast<int32>(items.size()))
        return nullptr;
    T* item = items[static_cast<size_t>(index)];
    items.erase(items.begin() + index);
    return item;
}

class BList {
public:
    explicit BList(int32 blockSize = 20);
    BList(const BList& other) = default;
    BList& operator=(const BList& other) = default;
    virtual ~BList();

    // Inline where there is room: a question set appends a hundred thousand in one loop.
    bool AddItem(void* item) {
        if (fItems.size() == fItems.capacity()) [[unlikely]]
            Grow();
        fItems.push_back(item);
        return true;
    }
    bool AddItem(void* item, int32 index);
    bool RemoveItem(void* item);
    void* RemoveItem(int32 index);
    void MakeEmpty();
    // Room for this many items in all, so that appending up to them allocates nothing more
    // (a question set read from a large file).
    void MakeRoomFor(int32 count) {
        if (count > 0)
            fItems.reserve(static_cast<size_t>(count));
    }

    void* ItemAt(int32 index) const;
    void* FirstItem() const { return ItemAt(0); }
    void* LastItem() const { return ItemAt(CountItems() - 1); }
    int32 IndexOf(void* item) const;
    bool HasItem(void* item) const { return IndexOf(item) >= 0; }
    int32 CountItems() const { return static_cast<int32>(fItems.size()); }
    bool IsEmpty() const { return fItems.empty(); }

private:
    void Grow();
    int32 fBlockSize;
    std::vector<void*> fItems;
};
