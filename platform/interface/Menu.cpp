#include "platform/interface/Menu.h"
#include "platform/interface/Window.h"
#include "platform/internal/LooperImpl.h"
#include "platform/internal/ViewImpl.h"
#include "platform/support/List.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

#include <QPointer>

#include <cctype>
#include <cstring>

struct MenuImpl {
    QMenu* menu = nullptr;
};

struct MenuItemImpl {
    QPointer<QAction> action;
};

BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut, uint32 modifiers)
    : fLabel(label ? label : ""), fMessage(message), fShortcut(shortcut), fModifiers(modifiers),
      fImpl(std::make_unique<MenuItemImpl>()) {}

BMenuItem::~BMenuItem() {
    if (fImpl->action)
        delete fImpl->action.data();
    delete fSubmenu;
}

char BMenuItem::Shortcut(uint32* modifiers) const {
    if (modifiers)
        *modifiers = fModifiers;
    return fShortcut;
}

status_t BMenuItem::SetTarget(const BHandler* handler, const BLooper* looper) {
    if (handler)
        fTarget = handler->Token();
    else if (looper)
        fTarget = looper->Token();
    else
        fTarget = 0;
    return B_OK;
}

BHandler* BMenuItem::Target() const {
    if (fTarget)
        return BHandler::FromToken(fTarget);
    return fMenu ? fMenu->Window() : nullptr;
}

void BMenuItem::SetEnabled(bool enabled) {
    fEnabled = enabled;
    if (fImpl->action)
        fImpl->action->setEnabled(enabled);
}

void BMenuItem::SetMarked(bool marked) {
    fMarked = marked;
    if (fImpl->action) {
        fImpl->action->setCheckable(marked || fImpl->action->isCheckable());
        fImpl->action->setChecked(marked);
    }
}

status_t BMenuItem::Invoke() {
    if (!fMessage || fSeparator)
        return B_BAD_VALUE;
    return layer::post_to(Target(), *fMessage);
}

BMenu::BMenu(const char* name, menu_layout)
    : fName(name ? name : ""), fImpl(std::make_unique<MenuImpl>()) {
    fImpl->menu = new QMenu(QString::fromUtf8(fName.c_str()));
}

BMenu::~BMenu() {
    for (BMenuItem* item : fItems) {
        item->fMenu = nullptr;
        delete item;
    }
    delete fImpl->menu;
}

static void add_action(BMenu* menu, QMenu* qmenu, BMenuItem* item) {
    QAction* a = qmenu->addAction(QString::fromUtf8(item->Label()));
    uint32 mods = 0;
    char sc = item->Shortcut(&mods);
    if (sc) {
        // The command key (Ctrl here) is always part of a shortcut.
        int key = QChar(sc).toUpper().unicode();
        int m = Qt::CTRL;
        if (mods & B_SHIFT_KEY)
            m |= Qt::SHIFT;
        a->setShortcut(QKeySequence(key | m));
    }
    QObject::connect(a, &QAction::triggered, a, [item] { item->Invoke(); });
    a->setEnabled(item->IsEnabled());
    if (item->IsMarked()) {
        a->setCheckable(true);
        a->setChecked(true);
    }
    item->Impl()->action = a;
    (void)menu;
}

bool BMenu::AddItem(BMenuItem* item) {
    if (!item)
        return false;
    item->fMenu = this;
    fItems.push_back(item);
    add_action(this, fImpl->menu, item);
    return true;
}

bool BMenu::AddItem(BMenu* submenu) {
    if (!submenu)
        return false;
    auto* item = new BMenuItem(submenu->Name(), nullptr);
    item->fMenu = this;
    item->fSubmenu = submenu;
    submenu->fSuperitem = item;
    fItems.push_back(item);
    item->fImpl->action = fImpl->menu->addMenu(submenu->fImpl->menu);
    return true;
}

bool BMenu::AddSeparatorItem() {
    auto* item = new BMenuItem("", nullptr);
    item->fSeparator = true;
    item->fMenu = this;
    fItems.push_back(item);
    item->fImpl->action = fImpl->menu->addSeparator();
    return true;
}

BMenuItem* BMenu::RemoveItem(int32 index) {
    BMenuItem* item = take_item(fItems, index);
    if (!item)
        return nullptr;
    if (item->fImpl->action) {
        fImpl->menu->removeAction(item->fImpl->action);
        delete item->fImpl->action.data();
    }
    item->fMenu = nullptr;
    return item;
}

bool BMenu::RemoveItems(int32 index, int32 count, bool deleteItems) {
    if (index < 0 || count < 0 || index + count > CountItems())
        return false;
    for (int32 i = 0; i < count; ++i) {
        BMenuItem* item = RemoveItem(index);
        if (deleteItems)
            delete item;
    }
    return true;
}

BMenuItem* BMenu::ItemAt(int32 index) const {
    return index >= 0 && index < CountItems() ? fItems[static_cast<size_t>(index)] : nullptr;
}

BMenuItem* BMenu::FindItem(const char* label) const {
    for (BMenuItem* i : fItems) {
        if (label && i->fLabel == label)
            return i;
        if (i->fSubmenu)
            if (BMenuItem* f = i->fSubmenu->FindItem(label))
                return f;
    }
    return nullptr;
}

BMenu* BMenu::SubmenuAt(int32 index) const {
    BMenuItem* i = ItemAt(index);
    return i ? i->fSubmenu : nullptr;
}

status_t BMenu::SetTargetForItems(BHandler* handler) {
    for (BMenuItem* i : fItems)
        if (!i->fSeparator)
            i->SetTarget(handler);
    return B_OK;
}

BWindow* BMenu::Window() const {
    if (fWindow)
        return fWindow;
    if (fSuperitem && fSuperitem->fMenu)
        return fSuperitem->fMenu->Window();
    return nullptr;
}

BMenuBar::BMenuBar(BRect frame, const char* name, uint32 resizingMode, menu_layout,
                   bool resizeToFit)
    : BView(frame, name, resizingMode, B_WILL_DRAW), fResizeToFit(resizeToFit) {
    // Drawn at its own size whatever the window's scale.
    Impl()->keepsSize = true;
    auto* bar = new QMenuBar();
    bar->setNativeMenuBar(false);
    SetNativeControl(bar);
}

BMenuBar::~BMenuBar() {
    DetachedFromWindow();
    for (BMenu* m : fMenus)
        delete m;
}

void BMenuBar::DetachedFromWindow() {
    // The keys belong to the window's widget, which outlives the bar.
    for (QShortcut* old : fShortcuts)
        delete old;
    fShortcuts.clear();
}

bool BMenuBar::AddItem(BMenu* menu) {
    if (!menu)
        return false;
    fMenus.push_back(menu);
    menu->fWindow = Window();
    auto* bar = static_cast<QMenuBar*>(NativeControl());
    bar->addMenu(menu->Impl()->menu);
    QMenu* qmenu = menu->Impl()->menu;
    // The window sets its items right before a menu shows; in full screen the bar shows
    // only while one of its menus is open.
    QObject::connect(qmenu, &QMenu::aboutToShow, bar, [this] {
        if (BWindow* w = Window())
            layer::run_in_turn(w, [w] { w->MenusBeginning(); });
    });
    QObject::connect(qmenu, &QMenu::aboutToHide, bar, [this] {
        // After the menu is gone: the bar may be going on to the next menu.
        layer::call_later_by_token(Token(), [](BHandler* h) {
            auto* self = dynamic_cast<BMenuBar*>(h);
            BWindow* w = self ? self->Window() : nullptr;
            // No menu open any more (not one the player moved on to).
            if (w && w->IsFullScreen() && !QApplication::activePopupWidget())
                self->Impl()->widget->hide();
        });
    });
    if (Window())
        AddMenuKeys();
    return true;
}

namespace {
// The letter a menu is known by: its title's first character when a "・" follows it.
int menu_letter(const std::string& title) {
    static const std::string kDot = "\u30fb";
    if (title.size() < 1 + kDot.size() || title.compare(1, kDot.size(), kDot) != 0)
        return 0;
    unsigned char c = static_cast<unsigned char>(title[0]);
    return std::isalpha(c) ? std::toupper(c) : 0;
}
} // namespace

void BMenuBar::AddMenuKeys() {
    // Menus open from the keyboard as on any desktop: F10 the first, Alt and a menu's letter
    // that one. Shortcuts of the window, so the titles need no '&' and plain keys keep
    // reaching the views; held by the window's own widget, as a shortcut of a hidden widget
    // (the bar in full screen) never fires and its key would reach the game.
    auto* bar = static_cast<QMenuBar*>(NativeControl());
    DetachedFromWindow();
    QWidget* owner = Window()->Impl()->widget;
    auto open_on = [&](QKeySequence keys, BMenu* menu) {
        auto* sc = new QShortcut(keys, owner); // active while the window is
        sc->setContext(Qt::WindowShortcut);
        QMenu* qmenu = menu->Impl()->menu;
        QObject::connect(sc, &QShortcut::activated, bar, [this, bar, qmenu] {
            if (Window() && Window()->IsFullScreen()) {
                Impl()->widget->show();
                Impl()->widget->raise();
            }
            bar->setActiveAction(qmenu->menuAction());
            // Opened from the keyboard: its first item is chosen, so Return takes it.
            for (QAction* a : qmenu->actions())
                if (!a->isSeparator() && a->isEnabled()) {
                    qmenu->setActiveAction(a);
                    break;
                }
        });
        fShortcuts.push_back(sc);
    };
    if (!fMenus.empty())
        open_on(QKeySequence(Qt::Key_F10), fMenus.front());
    for (BMenu* m : fMenus)
        if (int letter = menu_letter(m->Name()))
            open_on(QKeySequence(Qt::ALT | static_cast<Qt::Key>(letter)), m);
}

BMenu* BMenuBar::SubmenuAt(int32 index) const {
    return index >= 0 && index < CountItems() ? fMenus[static_cast<size_t>(index)] : nullptr;
}

void BMenuBar::AttachedToWindow() {
    for (BMenu* m : fMenus)
        m->fWindow = Window();
    if (Frame().top == 0)
        Window()->Impl()->menuBar = this;
    AddMenuKeys();
    SetViewColor(make_color(216, 216, 216));
    if (fResizeToFit) {
        // The height its font needs, whether or not menus are in it yet.
        QMenuBar probe;
        probe.setFont(static_cast<QMenuBar*>(NativeControl())->font());
        probe.addMenu(QStringLiteral("Ｘ"));
        int h = probe.sizeHint().height();
        ResizeTo(Window()->Bounds().Width() - Frame().left, static_cast<float>(h - 1));
    }
}
