/*
 * Builds the main window, a menu bar above the game view, and carries out the menu commands that
 * concern the window itself. Menu items are aimed at the game view, the application or this
 * window, whose share arrives in MessageReceived. MenusBeginning refreshes enabled states and
 * marks from the scene, the screen size and the mute setting. The key settings window is followed
 * through a messenger, and gxExitState receives the scale, frame and full-screen state.
 */
#include "views/KWIZORAWin.h"

#include <cmath>
#include <cstring>

#include "app/Identity.h"
#include "game/KWIZORAView.h"
#include "game/Records.h"
#include "game/SoundSet.h"
#include "views/EntryPlayerView.h"
#include "views/KeySetWin.h"

namespace {
// With a null target none is set, and the message goes to the window that holds the menu, as the
// quit item needs.
BMenuItem* item(const char* label, uint32 what, BHandler* target) {
    auto* i = new BMenuItem(label, new BMessage(what));
    if (target)
        i->SetTarget(target);
    return i;
}
} // namespace

TKWIZORAWin::TKWIZORAWin(BRect frame)
    : BWindow(frame, gcAppName, B_TITLED_WINDOW, B_NOT_RESIZABLE | B_NOT_ZOOMABLE,
              B_CURRENT_WORKSPACE) {
    menuBar = new BMenuBar(BRect(0, 0, 0, 0), "MenuBar", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
                           B_ITEMS_IN_ROW, true);
    AddChild(menuBar);
    float h = menuBar->Frame().Height();
    // Edges are inclusive, so a view from 0 to 308 has 309 rows, and it starts one row below the
    // bar. With h at 20 the view runs from 21 to 329, which is the height set here.
    ResizeTo(764, h + 308 + 1);
    BRect r(0, 0, 764, 308);
    r.OffsetTo(0, h + 1);
    gameView = new TKWIZORAView(r);
    AddChild(gameView);

    auto* game = new BMenu("G・ゲーム", B_ITEMS_IN_COLUMN);
    game->AddItem(item("N・最初から始める", kMsgMenuNew, gameView));
    game->AddSeparatorItem();
    game->AddItem(item("Q・終了", B_QUIT_REQUESTED, nullptr));
    menuBar->AddItem(game);

    auto* tool = new BMenu("T・ツール", B_ITEMS_IN_COLUMN);
    tool->AddItem(item("C・コンバート", kMsgMenuConv, be_app));
    tool->AddSeparatorItem();
    // The big screen: window sizes and full screen.
    static const char* const kScaleLabels[] = {"S・標準の大きさ", "M・1.5倍の大きさ",
                                               "L・2倍の大きさ", "X・3倍の大きさ"};
    for (int i = 0; i < 4; ++i) {
        auto* m = new BMessage(kMsgMenuScale);
        m->AddFloat("scale", kWindowScales[i]);
        scaleItems[i] = new BMenuItem(kScaleLabels[i], m);
        scaleItems[i]->SetTarget(this);
        tool->AddItem(scaleItems[i]);
    }
    fullScreenItem = item("F・全画面表示（F11、Escで戻る）", kMsgMenuFullScreen, this);
    tool->AddItem(fullScreenItem);
    keySetItem = item("K・キーとコントローラーの設定", kMsgMenuKeySet, this);
    tool->AddItem(keySetItem);
    settingsItem = item("P・設定", kMsgMenuSettings, be_app);
    tool->AddItem(settingsItem);
    // Sound: a quick silence.
    muteItem = item("U・音を消す", kMsgMenuMute, this);
    tool->AddItem(muteItem);
    // Phones as buzzers.
    tool->AddItem(item("W・スマホで参加", kMsgMenuPhones, be_app));
    menuBar->AddItem(tool);
    SetFullScreenKeys(true);

    auto* help = new BMenu("H・ヘルプ", B_ITEMS_IN_COLUMN);
    help->AddItem(item("H・ヘルプ", kMsgMenuHelp, be_app));
    help->AddItem(item("J・作者のホームページへ", kMsgMenuAuthorWeb, be_app));
    help->AddSeparatorItem();
    help->AddItem(item("Q・問題ファイルの情報", kMsgMenuQuesInfo, gameView));
    help->AddSeparatorItem();
    help->AddItem(item("A・バージョン情報", B_ABOUT_REQUESTED, be_app));
    menuBar->AddItem(help);
}

TKWIZORAWin::~TKWIZORAWin() = default;

void TKWIZORAWin::MessageReceived(BMessage* message) {
    switch (message->what) {
    case kMsgMenuScale: {
        float scale = 1;
        if (message->FindFloat("scale", &scale) == B_OK) {
            SetFullScreen(false);
            SetScale(scale);
            gxExitState.scale = scale;
        }
        break;
    }
    case kMsgMenuFullScreen:
        SetFullScreen(!IsFullScreen());
        break;
    case kMsgMenuKeySet:
        // Not in a battle: its keys change what the seats press.
        if (gameView->Scene() != scEntry)
            break;
        if (!KeySetWin()) {
            keySetWin = new TKeySetWin(this);
            // The messenger is taken before Show starts the new window's thread, while the window
            // is certain to exist.
            keySetMsgr = BMessenger(keySetWin);
            keySetWin->Show();
        } else {
            keySetWin->Activate();
        }
        break;
    case kMsgKeysChanged:
        // The seat panels read the key strings as they draw, so a redraw is enough to show new
        // keys. A seat without a panel is passed over.
        for (int i = 0; i < kPlayers; ++i)
            if (TEntryPlayerView* v = gameView->EntryPlayerView(i))
                v->Invalidate();
        break;
    case kMsgMenuMute:
        gxSoundSet.muted = !gxSoundSet.muted;
        apply_sound_set();
        break;
    default:
        BWindow::MessageReceived(message);
        break;
    }
}

BRect TKWIZORAWin::SizeAt(float scale) const {
    float bar = menuBar->Frame().Height() + 1;
    return BRect(0, 0, std::round(765 * scale) - 1, bar + std::round(309 * scale) - 1);
}

// The messenger is asked because keySetWin keeps its old value after that window has closed; the
// pointer must not be used without this test.
TKeySetWin* TKWIZORAWin::KeySetWin() const {
    return keySetMsgr.IsValid() ? keySetWin : nullptr;
}

void TKWIZORAWin::DispatchMessage(BMessage* message, BHandler* target) {
    const char* bytes = nullptr;
    // While the key settings window is open, space and Enter aimed at this window itself bring
    // that one forward and go no further. Other keys, and keys aimed at a child view, are
    // dispatched as usual.
    if (message->what == B_KEY_DOWN && target == this && KeySetWin() &&
        message->FindString("bytes", &bytes) == B_OK && bytes &&
        (strcmp(bytes, " ") == 0 || strcmp(bytes, "\n") == 0)) {
        keySetWin->Activate();
        return;
    }
    BWindow::DispatchMessage(message, target);
}

void TKWIZORAWin::MenusBeginning() {
    keySetItem->SetEnabled(gameView->Scene() == scEntry);
    BRect screen = BScreen(this).Frame();
    for (int i = 0; i < 4; ++i) {
        BRect size = SizeAt(kWindowScales[i]);
        // A size can be chosen only if the whole content, menu bar included, fits the screen this
        // window is on.
        scaleItems[i]->SetEnabled(size.Width() <= screen.Width() &&
                                  size.Height() <= screen.Height());
        scaleItems[i]->SetMarked(!IsFullScreen() && Scale() == kWindowScales[i]);
    }
    fullScreenItem->SetMarked(IsFullScreen());
    // Nothing changes under a running battle.
    settingsItem->SetEnabled(gameView->Scene() == scEntry);
    muteItem->SetMarked(gxSoundSet.muted);
}

bool TKWIZORAWin::QuitRequested() {
    // The windowed corner, also in full screen; the scale of the windowed state.
    gxExitState.winFrame = Frame();
    gxExitState.fullScreen = IsFullScreen();
    if (TKeySetWin* w = KeySetWin())
        w->Quit();
    if (be_app)
        be_app->PostMessage(B_QUIT_REQUESTED);
    return true;
}
