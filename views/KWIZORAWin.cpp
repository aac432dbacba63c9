#include "views/KWIZORAWin.h"

#include "app/Identity.h"
#include "game/KWIZORAView.h"
#include "game/Records.h"

namespace {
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
    menuBar->AddItem(tool);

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
    BWindow::MessageReceived(message);
}

bool TKWIZORAWin::QuitRequested() {
    gxExitState.winFrame = Frame();
    if (be_app)
        be_app->PostMessage(B_QUIT_REQUESTED);
    return true;
}
