// Menu bar, pull-down menus and items. A chosen item posts a copy of its message to its
// target, or to the window that holds the menu when none is set.
#pragma once
#include "platform/app/Message.h"
#include "platform/interface/View.h"
#include <memory>
#include <vector>

class BHandler;
class BLooper;
class BMenu;
class QShortcut;
struct MenuImpl;
struct MenuItemImpl;

enum menu_layout { B_ITEMS_IN_ROW = 0, B_ITEMS_IN_COLUMN, B_ITEMS_IN_MATRIX };
enum : uint32 { B_SHIFT_KEY = 0x1, B_COMMAND_KEY = 0x2, B_CONTROL_KEY = 0x4, B_OPTION_KEY = 0x40 };
// In a key message's "modifiers": a key of the keypad, Num Lock on (where the desktop says).
enum : uint32 { B_KEYPAD_KEY = 0x100, B_NUM_LOCK = 0x200 };

class BMenuItem {
public:
    BMenuItem(const char* label, BMessage* message, char shortcut = 0, uint32 modifiers = 0);
    virtual ~BMenuItem();
    const char* Label() const { return fLabel.c_str(); }
    BMessage* Message() const { return fMessage.get(); }
    char Shortcut(uint32* modifiers = nullptr) const;
    bool IsSeparator() const { return fSeparator; }
    status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);
    BHandler* Target() const;
    BMenu* Menu() const { return fMenu; }
    BMenu* Submenu() const { return fSubmenu; }
    // What choosing the item does: posts a copy of the message to the target.
    status_t Invoke();
    // A disabled item is shown grey and cannot be chosen; a marked one carries a check.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return fEnabled; }
    void SetMarked(bool marked);
    bool IsMarked() const { return fMarked; }
    MenuItemImpl* Impl() const { return fImpl.get(); }

private:
    friend class BMenu;
    std::string fLabel;
    std::unique_ptr<BMessage> fMessage;
    char fShortcut;
    uint32 fModifiers;
    uint64 fTarget = 0;
    bool fSeparator = false;
    bool fEnabled = true;
    bool fMarked = false;
    BMenu* fMenu = nullptr;
    BMenu* fSubmenu = nullptr;
    std::unique_ptr<MenuItemImpl> fImpl;
};

class BMenu {
public:
    explicit BMenu(const char* name, menu_layout layout = B_ITEMS_IN_COLUMN);
    virtual ~BMenu();
    const char* Name() const { return fName.c_str(); }
    bool AddItem(BMenuItem* item);
    bool AddItem(BMenu* submenu);
    bool AddSeparatorItem();
    BMenuItem* RemoveItem(int32 index);
    bool RemoveItems(int32 index, int32 count, bool deleteItems = false);
    BMenuItem* ItemAt(int32 index) const;
    int32 CountItems() const { return static_cast<int32>(fItems.size()); }
    BMenuItem* FindItem(const char* label) const;
    BMenu* SubmenuAt(int32 index) const;
    status_t SetTargetForItems(BHandler* handler);
    // The window whose menu bar holds this menu, or null.
    BWindow* Window() const;
    MenuImpl* Impl() const { return fImpl.get(); }

protected:
    friend class BMenuBar;
    friend class BMenuItem;
    std::string fName;
    std::vector<BMenuItem*> fItems;
    BMenuItem* fSuperitem = nullptr;
    BWindow* fWindow = nullptr;
    std::unique_ptr<MenuImpl> fImpl;
};

class BMenuBar : public BView {
public:
    // With resizeToFit the bar takes the height its font needs once added to a window.
    BMenuBar(BRect frame, const char* name,
             uint32 resizingMode = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
             menu_layout layout = B_ITEMS_IN_ROW, bool resizeToFit = true);
    ~BMenuBar() override;
    bool AddItem(BMenu* menu);
    int32 CountItems() const { return static_cast<int32>(fMenus.size()); }
    BMenu* SubmenuAt(int32 index) const;
    void AttachedToWindow() override;
    void DetachedFromWindow() override;

private:
    void AddMenuKeys();
    std::vector<BMenu*> fMenus;
    std::vector<QShortcut*> fShortcuts; // children of the window's widget
    bool fResizeToFit;
};
