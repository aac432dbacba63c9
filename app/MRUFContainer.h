// A short list of recently used files, most recent first, that stores itself in a message
// and fills a menu whose items send their file to a target as B_REFS_RECEIVED.
#pragma once
#include "platform/AppKit.h"
#include "platform/InterfaceKit.h"
#include "platform/StorageKit.h"
#include "platform/SupportKit.h"

// Language of the menu labels (it chooses the separator).
enum TLang { lngJapanese = 0, lngEnglish = 1 };

class TMRUFContainer {
public:
    TMRUFContainer();
    // Restores "MaxMRUF" as stored and the "MRUF" entries (least recent first).
    explicit TMRUFContainer(const BMessage* archive);
    ~TMRUFContainer();
    TMRUFContainer(const TMRUFContainer&) = delete;
    TMRUFContainer& operator=(const TMRUFContainer&) = delete;

    status_t Archive(BMessage* archive) const;
    // Moves an entry already listed to the front, or puts a copy there; then cuts the list
    // to maxMRUF entries.
    void AddMRUF(const entry_ref& ref);
    // Takes the entry out; the caller owns it. Null for an index out of range.
    entry_ref* RemoveMRUF(int32 index);
    entry_ref* MRUFAt(int32 index) const;
    int32 FindMRUF(const entry_ref& ref) const;
    int32 CountMRUFs() const;

    // Brought into 1-20; the list is cut at the next AddMRUF.
    void SetMaxMRUF(int32 max);
    void SetLang(TLang lang);
    void SetShowSC(bool show);
    void SetTgtHandler(BHandler* handler);
    void SetTgtMenu(BMenu* menu);
    void SetOptions(bool showSC, int32 maxMRUF, BHandler* handler, BMenu* menu, TLang lang);

    // Refills the target menu with one item per entry; null when there is no target menu.
    BMenu* GenerateMenu();

private:
    bool showSC;
    int32 maxMRUF;
    BHandler* tgtHandler;
    BList mrufs;
    BMenu* tgtMenu;
    TLang lang;
};
