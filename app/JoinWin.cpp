/*
 * Shows which of the four seats phones can join and which they hold, and lets the player free a
 * seat or stop and restart accepting. The window never draws seats itself: Refresh copies what the
 * phone server reports into the view's state, and the view draws from that copy alone. Server
 * changes and button clicks both arrive as window messages, and the handling of each of these ends
 * in a Refresh. The result of a start goes through Started before that Refresh, because the
 * warning line and the button for another port depend on it.
 */
#include "app/JoinWin.h"

#include <cstdio>

#include "app/PhoneSeats.h"

namespace {
constexpr float kWidth = 660, kHeight = 450;
// Two columns fill the width exactly: 10 + 315 + 10 + 315 + 10 = 660. Two rows end at 70 + 165 +
// 10 + 165 = 410, which leaves room for the bottom buttons, whose top is at 450 - 36 = 414. Change
// one of these sizes and the others must follow.
constexpr float kCellW = 315, kCellH = 165, kCellTop = 70;
const rgb_color kBack = {236, 236, 236, 255};
const rgb_color kText = {24, 24, 40, 255};
const rgb_color kWarn = {192, 32, 32, 255};
const rgb_color kWhite = {255, 255, 255, 255};
const rgb_color kBlack = {0, 0, 0, 255};
const rgb_color kGrey = {96, 96, 110, 255};

std::string ms_text(float ms) {
    char text[40];
    snprintf(text, sizeof text, "往復 %.1f ms", ms);
    return text;
}
} // namespace

TJoinView::TJoinView(BRect frame) : BView(frame, "JoinView", B_FOLLOW_ALL_SIDES, B_WILL_DRAW) {
    SetViewColor(kBack);
    SetLowColor(kBack);
}

void TJoinView::KeyDown(const char* bytes, int32 numBytes) {
    if (numBytes == 1 && bytes[0] == 0x1B && Window())
        Window()->PostMessage(B_QUIT_REQUESTED);
}

// Seats run left to right, then down. Seat 3 is column 1, row 1: left 10 + 325 = 335, top 70 + 175
// = 245, so the frame is 335 to 649 by 245 to 409. Right and bottom are the last pixels inside the
// cell, hence the -1.
BRect TJoinView::CellFrame(int32 seat) {
    float left = 10 + (seat % 2) * (kCellW + 10);
    float top = kCellTop + (seat / 2) * (kCellH + 10);
    return BRect(left, top, left + kCellW - 1, top + kCellH - 1);
}

// Thirty down clears the coloured title band, which takes the cell's first 24 rows.
BPoint TJoinView::CodeOrigin(int32 seat) {
    BRect cell = CellFrame(seat);
    return BPoint(cell.left + 6, cell.top + 30);
}

void TJoinView::Draw(BRect) {
    BFont font(*be_plain_font);
    font.SetSize(14);
    SetFont(&font);
    SetHighColor(kText);
    DrawString("スマホのカメラで席のコードを読み取ると、スマホがその席のボタンになります。",
               BPoint(10, 22));
    font.SetSize(12);
    SetFont(&font);
    DrawString("スマホはこのパソコンと同じネットワーク（Wi-Fi など）につないでください。",
               BPoint(10, 42));
    char line[200];
    // The first case that fits wins, so the reasons for a failed start come before the plain
    // stopped text. Started clears the error when the port is taken, so a busy port is never
    // reported as another failure as well. The last two cases are reached only while running.
    if (!state.running && state.portBusy) {
        SetHighColor(kWarn);
        snprintf(line, sizeof line,
                 "ポート %d は他のプログラムが使っています。別のポートで受け付けてください。",
                 static_cast<int>(state.port));
    } else if (!state.running && state.startError == B_ENTRY_NOT_FOUND) {
        SetHighColor(kWarn);
        snprintf(
            line, sizeof line,
            "スマホ用のモジュール（kwizora-phones.so）が見つからないため、受付を始められません。");
    } else if (!state.running && state.startError != B_OK) {
        SetHighColor(kWarn);
        snprintf(line, sizeof line,
                 "受付を始められませんでした。「受付を始める」でもう一度試せます。");
    } else if (!state.running) {
        SetHighColor(kWarn);
        snprintf(line, sizeof line, "受付を止めています。スマホからは参加できません。");
    } else if (state.host.empty()) {
        SetHighColor(kWarn);
        snprintf(line, sizeof line,
                 "このパソコンはループバック以外のネットワークにつながっていません。");
    } else {
        snprintf(line, sizeof line,
                 "ページが開かないときは、ファイアウォールで TCP ポート %d を許可してください。",
                 static_cast<int>(state.port));
    }
    DrawString(line, BPoint(10, 60));
    for (int32 i = 0; i < 4; ++i)
        DrawCell(i);
}

void TJoinView::DrawCell(int32 i) {
    const TJoinState::Seat& s = state.seats[i];
    BRect cell = CellFrame(i);
    SetHighColor(kWhite);
    FillRect(cell);
    SetHighColor(kSeatColours[i]);
    FillRect(BRect(cell.left, cell.top, cell.right, cell.top + 23));
    StrokeRect(cell);
    BFont font(*be_plain_font);
    font.SetSize(15);
    SetFont(&font);
    SetHighColor(kText);
    char title[32];
    snprintf(title, sizeof title, "席 %d", static_cast<int>(i + 1));
    DrawString(title, BPoint(cell.left + 8, cell.top + 18));
    font.SetSize(12);
    SetFont(&font);
    // Order matters: a seat that is held but not connected belongs to a phone that has gone away,
    // so the connection is tested first.
    const char* status = !state.running ? "受付停止中"
                         : s.connected  ? "スマホ接続中"
                         : s.held       ? "スマホが離れています"
                                        : "空いています";
    // Right-aligned by its measured width, so the 12 point font has to be set before this.
    DrawString(status, BPoint(cell.right - 8 - StringWidth(status), cell.top + 17));

    // While stopped, Refresh leaves the address empty. Splitting an empty address below would
    // start a substr past its end, which throws.
    if (!state.running)
        return;
    float x = cell.left + 10, y = cell.top + 48;
    if (!s.held) {
        // The code, with its quiet zone of four modules, white on white.
        BPoint o = CodeOrigin(i);
        SetHighColor(kBlack);
        for (int32 row = 0; row < s.code.width; ++row) {
            int32 col = 0;
            while (col < s.code.width) {
                if (!s.code.Dark(col, row)) {
                    ++col;
                    continue;
                }
                // Neighbouring dark modules in a row are filled as one rectangle. A run of seven
                // from column 0 starts 4 * 3 = 12 pixels right of the origin and is 7 * 3 = 21
                // wide, so it covers pixels 12 to 32.
                int32 run = col;
                while (run < s.code.width && s.code.Dark(run, row))
                    ++run;
                float left = o.x + (4 + col) * kModule, top = o.y + (4 + row) * kModule;
                FillRect(BRect(left, top, left + (run - col) * kModule - 1, top + kModule - 1));
                col = run;
            }
        }
        // The text starts after the code and its quiet zone on both sides, 4 + 4 modules, plus a
        // gap of 6 pixels.
        float tx = o.x + (s.code.width + 8) * kModule + 6;
        SetHighColor(kGrey);
        DrawString("アドレス：", BPoint(tx, y));
        SetHighColor(kText);
        // The address in three lines: the server, the seat, the token; smaller where a long
        // host would not fit the cell.
        size_t q = s.address.find("/?"), t = s.address.find("&t=");
        std::string lines[3] = {s.address.substr(0, q + 1), s.address.substr(q + 1, t + 3 - q - 1),
                                s.address.substr(t + 3)};
        float room = cell.right - 6 - tx;
        // Only the first line is measured, but the size found serves the three of them. It shrinks
        // by half a point at a time and stops at 6, even if the host is still too wide.
        float size = 11;
        font.SetSize(size);
        while (size > 6 && font.StringWidth(lines[0].c_str()) > room)
            font.SetSize(size -= 0.5f);
        SetFont(&font);
        for (int k = 0; k < 3; ++k)
            DrawString(lines[k].c_str(), BPoint(tx, y + 17 + 15 * k));
        font.SetSize(12);
        SetFont(&font);
        SetHighColor(kGrey);
        DrawString("カメラで読み取るか、", BPoint(tx, y + 72));
        DrawString("ブラウザーに入力します。", BPoint(tx, y + 88));
        return;
    }
    SetHighColor(kText);
    std::string nick =
        "ニックネーム：" + (s.nickname.empty() ? std::string("（なし）") : s.nickname);
    DrawString(nick.c_str(), BPoint(x, y));
    if (s.connected) {
        // A negative round trip means none has been measured yet. It also stays below the limit,
        // so no warning appears before there is a figure.
        std::string rtt = s.roundTripMs < 0 ? std::string("往復 測定中") : ms_text(s.roundTripMs);
        DrawString(rtt.c_str(), BPoint(x, y + 22));
        if (s.roundTripMs > kFairRoundTripMs) {
            SetHighColor(kWarn);
            DrawString("30 ms を超えています：キーより不利です。", BPoint(x, y + 44));
            DrawString("スマホを Wi-Fi の親機に近づけてください。", BPoint(x, y + 62));
        }
    } else {
        SetHighColor(kGrey);
        DrawString("同じスマホはいつでも戻れます。", BPoint(x, y + 22));
        DrawString("30 秒たつと、別のスマホも入れます。", BPoint(x, y + 40));
    }
}

TJoinWin::TJoinWin(TPhoneSeats* seats, status_t startStatus)
    : BWindow(BRect(100, 100, 100 + kWidth - 1, 100 + kHeight - 1), "スマホで参加", B_TITLED_WINDOW,
              B_NOT_RESIZABLE | B_NOT_ZOOMABLE),
      fSeats(seats) {
    Started(startStatus);
    fView = new TJoinView(BRect(0, 0, kWidth - 1, kHeight - 1));
    AddChild(fView);
    for (int32 i = 0; i < 4; ++i) {
        BRect cell = TJoinView::CellFrame(i);
        // The seat number travels in the button's message, so one case in MessageReceived serves
        // the four buttons.
        auto* m = new BMessage(kMsgJoinFree);
        m->AddInt32("seat", i);
        fFree[i] =
            new BButton(BRect(cell.right - 100, cell.bottom - 32, cell.right - 8, cell.bottom - 8),
                        "FreeSeat", "席を空ける", m);
        fView->AddChild(fFree[i]);
    }
    fOtherPort = new BButton(BRect(10, kHeight - 36, 240, kHeight - 10), "OtherPort",
                             "別のポートで受け付ける", new BMessage(kMsgJoinOtherPort));
    fView->AddChild(fOtherPort);
    fToggle = new BButton(BRect(kWidth - 170, kHeight - 36, kWidth - 10, kHeight - 10), "Toggle",
                          "受付を止める", new BMessage(kMsgJoinToggle));
    fView->AddChild(fToggle);
    // Watching begins before the first Refresh, so a change that comes in between is followed by a
    // message and another Refresh. The view and the buttons must exist by now, as Refresh uses
    // them.
    fSeats->Server().SetWatcher(this, kMsgPhonesChanged);
    // Keys go to the view that has the focus; without this, Escape would not reach
    // TJoinView::KeyDown.
    fView->MakeFocus(true);
    Refresh();
}

void TJoinWin::Refresh() {
    BPhoneServer& server = fSeats->Server();
    TJoinState& st = fView->state;
    st.running = server.IsRunning();
    st.portBusy = fPortBusy;
    st.startError = fStartError;
    // While stopped this is the port the next start will try, which is also the one the busy
    // warning must name.
    st.port = st.running ? server.Port() : gxPhoneSet.port;
    // The state keeps an empty host as it is, since Draw takes its loopback warning from that.
    // Only the local copy used for the addresses falls back.
    st.host = TPhoneSeats::Host();
    // With only loopback the codes still serve a browser on this machine.
    std::string host = st.host.empty() ? std::string("127.0.0.1") : st.host;
    for (int32 i = 0; i < 4; ++i) {
        phone_seat_info info = server.SeatInfo(i);
        TJoinState::Seat& s = st.seats[i];
        s.held = info.held;
        s.connected = info.connected;
        s.roundTripMs = info.roundTripMs;
        s.nickname = info.nickname;
        std::string address = st.running ? server.Address(host, i) : std::string();
        // The code is made again only when the address differs, so a mere change of round trip or
        // nickname costs no encoding. Stopping empties both, and the next start fills them again.
        if (address != s.address) {
            s.address = address;
            s.code = address.empty() ? layer::qr_code() : layer::make_qr_code(address);
        }
        if (st.running && info.held)
            fFree[i]->Show();
        else
            fFree[i]->Hide();
    }
    fToggle->SetLabel(st.running ? "受付を止める" : "受付を始める");
    if (!st.running && fPortBusy)
        fOtherPort->Show();
    else
        fOtherPort->Hide();
    fView->Invalidate();
}

void TJoinWin::MessageReceived(BMessage* message) {
    switch (message->what) {
    case kMsgPhonesChanged:
        Refresh();
        break;
    case kMsgJoinFree: {
        int32 seat = 0;
        // A message without a seat number frees nothing, instead of falling back to seat 0.
        if (message->FindInt32("seat", &seat) == B_OK)
            fSeats->Server().FreeSeat(seat);
        Refresh();
        break;
    }
    case kMsgJoinToggle:
        if (fSeats->IsRunning()) {
            fSeats->Stop();
            // A deliberate stop counts as no error, so Draw shows the plain stopped text and the
            // button for another port stays hidden.
            Started(B_OK);
        } else {
            Started(fSeats->Start(gxPhoneSet.port));
        }
        fSeats->Server().SetWatcher(this, kMsgPhonesChanged);
        Refresh();
        break;
    case kMsgJoinOtherPort: {
        // The next port that is free; it is kept for the next start.
        for (int32 p = gxPhoneSet.port + 1; p <= 65535 && p < gxPhoneSet.port + 100; ++p) {
            status_t status = fSeats->Start(p);
            if (status != B_BUSY)
                Started(status);
            // The setting changes only after a successful start, so a failed search keeps the old
            // port. The loop's limit is computed from this same setting, but the break below
            // leaves before it is read again.
            if (status == B_OK)
                gxPhoneSet.port = p;
            if (status != B_BUSY)
                break;
        }
        Refresh();
        break;
    }
    default:
        BWindow::MessageReceived(message);
        break;
    }
}
