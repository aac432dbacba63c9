/*
 * Keeps owned entry_ref copies in one list, index 0 being the most recent, and turns them into
 * menu items on request. AddMRUF does the ordering and the trimming, and restoring from an archive
 * runs through it too. Changing an option or the list leaves the menu as it was until GenerateMenu
 * is called again.
 */
#include "app/MRUFContainer.h"

#include <string>

namespace {

// Both setters that take a limit pass it through here, so 0 becomes 1 and 50 becomes 20; the
// archive constructor does not.
int32 clamp_max(int32 max) {
    return max < 1 ? 1 : max > 20 ? 20 : max;
}

} // namespace

TMRUFContainer::TMRUFContainer()
    : showSC(false), maxMRUF(5), tgtHandler(nullptr), mrufs(20), tgtMenu(nullptr),
      lang(lngEnglish) {}

TMRUFContainer::TMRUFContainer(const BMessage* archive) : TMRUFContainer() {
    if (!archive)
        return;
    int32 max;
    // Read before the entries, because AddMRUF trims to this limit as each one comes in.
    if (archive->FindInt32("MaxMRUF", &max) == B_OK)
        maxMRUF = max;
    entry_ref ref;
    for (int32 i = 0; archive->FindRef("MRUF", i, &ref) == B_OK; ++i)
        AddMRUF(ref);
}

TMRUFContainer::~TMRUFContainer() {
    // BList holds bare pointers and does not free them, so each entry is deleted here.
    for (int32 i = mrufs.CountItems() - 1; i >= 0; --i)
        delete static_cast<entry_ref*>(mrufs.ItemAt(i));
    mrufs.MakeEmpty();
}

status_t TMRUFContainer::Archive(BMessage* archive) const {
    if (!archive)
        return B_BAD_VALUE;
    archive->AddInt32("MaxMRUF", maxMRUF);
    // Least recent first, so that adding them in turn at the front restores the order.
    for (int32 i = mrufs.CountItems() - 1; i >= 0; --i)
        archive->AddRef("MRUF", static_cast<entry_ref*>(mrufs.ItemAt(i)));
    return B_OK;
}

// With a limit of 3 and the list A B C, adding C gives C A B and reuses its object; adding D
// instead gives D A B and frees C.
void TMRUFContainer::AddMRUF(const entry_ref& ref) {
    int32 index = FindMRUF(ref);
    auto* entry =
        index >= 0 ? static_cast<entry_ref*>(mrufs.RemoveItem(index)) : new entry_ref(ref);
    mrufs.AddItem(entry, 0);
    // A limit below 1 can only come from an archive; it empties the list.
    while (mrufs.CountItems() > 0 && mrufs.CountItems() > maxMRUF)
        delete static_cast<entry_ref*>(mrufs.RemoveItem(mrufs.CountItems() - 1));
}

entry_ref* TMRUFContainer::RemoveMRUF(int32 index) {
    return static_cast<entry_ref*>(mrufs.RemoveItem(index));
}

// The list still owns the entry, so the pointer lasts only until that entry is trimmed or deleted.
entry_ref* TMRUFContainer::MRUFAt(int32 index) const {
    return static_cast<entry_ref*>(mrufs.ItemAt(index));
}

int32 TMRUFContainer::FindMRUF(const entry_ref& ref) const {
    for (int32 i = 0; i < mrufs.CountItems(); ++i)
        if (*static_cast<entry_ref*>(mrufs.ItemAt(i)) == ref)
            return i;
    return -1;
}

int32 TMRUFContainer::CountMRUFs() const {
    return mrufs.CountItems();
}

void TMRUFContainer::SetMaxMRUF(int32 max) {
    maxMRUF = clamp_max(max);
}

void TMRUFContainer::SetLang(TLang language) {
    lang = language;
}

void TMRUFContainer::SetShowSC(bool show) {
    showSC = show;
}

void TMRUFContainer::SetTgtHandler(BHandler* handler) {
    tgtHandler = handler;
}

void TMRUFContainer::SetTgtMenu(BMenu* menu) {
    tgtMenu = menu;
}

void TMRUFContainer::SetOptions(bool show, int32 max, BHandler* handler, BMenu* menu,
                                TLang language) {
    lang = language;
    maxMRUF = clamp_max(max);
    showSC = show;
    tgtHandler = handler;
    tgtMenu = menu;
}

BMenu* TMRUFContainer::GenerateMenu() {
    if (!tgtMenu)
        return nullptr;
    tgtMenu->RemoveItems(0, tgtMenu->CountItems(), true);
    const char* separator = lang == lngEnglish ? " - " : "・";
    for (int32 i = 0; i < mrufs.CountItems(); ++i) {
        const entry_ref* ref = MRUFAt(i);
        auto* message = new BMessage(B_REFS_RECEIVED);
        message->AddRef("refs", ref);
        // Entries 0 to 9 get their digit, entry 10 gets A and entry 19 gets J; only the digits can
        // become shortcuts.
        char index = static_cast<char>(i <= 9 ? '0' + i : 'A' + (i - 10));
        std::string label = std::string(1, index) + separator + ref->name;
        if (showSC && i <= 9)
            tgtMenu->AddItem(new BMenuItem(label.c_str(), message, index, B_SHIFT_KEY));
        else
            tgtMenu->AddItem(new BMenuItem(label.c_str(), message));
    }
    // Comes after the loop because it reaches only the items already in the menu.
    tgtMenu->SetTargetForItems(tgtHandler);
    return tgtMenu;
}
