// Phones from the game's side: the tool menu's item starts accepting and opens the join
// window; its codes carry the address it shows; its settings section; a phone's press is its
// seat's key on the entry screen.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "app/JoinWin.h"
#include "app/KWIZORAApp.h"
#include "app/PhoneSeats.h"
#include "game/KWIZORAView.h"
#include "game/Records.h"
#include "platform/testing/PhoneClient.h"
#include "platform/testing/Testing.h"
#include "tests/support/TestUtil.h"
#include "views/KWIZORAWin.h"
#include "views/KeySetWin.h"
#include "views/QuesView.h"

using namespace testing_seams;

namespace {

// The local network's address the interface seam offers: only shown in the window and
// its codes, never connected to (every socket of these tests goes to 127.0.0.1). From the
// range kept for documentation, which no network routes.
const std::string kShownHost = "203.0.113.23";

// Existing folders are no error for create_directories, so each picture can ask for its path
// without any preparation.
std::string screen_path(const char* leaf) {
    std::filesystem::create_directories(KW_BINARY_DIR "/screens");
    return std::string(KW_BINARY_DIR "/screens/") + leaf;
}

// What zbarimg reads in a picture, one text per code.
std::set<std::string> decoded(const std::string& png) {
    std::set<std::string> out;
    // The two -S options first turn every kind of code off and then only QR codes on, and --raw
    // leaves out the kind in front of each text. Error output is dropped: if the program is not
    // installed the result is simply an empty set, and the comparison with the expected addresses
    // fails.
    std::string cmd = "zbarimg --quiet --raw -Sdisable -Sqrcode.enable '" + png + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char line[512];
    while (fgets(line, sizeof line, p)) {
        std::string l(line);
        // fgets keeps the line end, which has to go before the text can equal an address.
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
            l.pop_back();
        if (!l.empty())
            out.insert(l);
    }
    pclose(p);
    return out;
}

class JoinWinTest : public ::testing::Test {
protected:
    tu::TempDir dir;
    // The initialisers of xdg and ini use dir, so dir must stay declared first.
    tu::EnvGuard xdg{"XDG_CONFIG_HOME", (dir / "cfg").c_str()};
    std::string ini = dir / "cfg/TOBARU/KWIZORA.ini";
    TKWIZORAApp* app = nullptr;

    void SetUp() override {
        // These settings are globals that outlive the application object, so each test starts them
        // from their defaults.
        gxCustomSet = TCustomSet();
        gxExitState = TExitState();
        gxPhoneSet = TPhoneSet();
        mkdir((dir / "appdir").c_str(), 0755);
        SetAppDirectory((dir / "appdir").c_str());
        // Every box is answered with its first button, so no test waits for a user.
        SetAlertResponder([](const AlertRecord&) { return 0; });
        // One loopback interface and one real one. The loopback address must not be offered, so
        // the window has a single address left to show.
        layer::overrides().interfaces = std::vector<layer::net_interface>{
            {"lo", true, true, {"127.0.0.1"}}, {"wlan0", true, false, {kShownHost}}};
    }
    void TearDown() override {
        // A failed ASSERT leaves a test before its own Stop(), and the application is then ended
        // here while the seams it uses are still set.
        if (app)
            Stop();
        SetAppDirectory(nullptr);
        layer::overrides().interfaces.reset();
    }
    void Settings(const std::string& text) {
        // The results are ignored because the folders may already be there. The file has to be
        // written before Start() for the application to pick it up.
        mkdir((dir / "cfg").c_str(), 0755);
        mkdir((dir / "cfg/TOBARU").c_str(), 0755);
        tu::write_file(ini, text);
    }
    void Start() { app = new TKWIZORAApp(); }
    void Stop() {
        // The quit request is only queued by PostMessage, so the messages are drained before the
        // object is deleted. Clearing the pointer keeps TearDown from stopping it a second time.
        app->PostMessage(B_QUIT_REQUESTED);
        DrainAll();
        delete app;
        app = nullptr;
    }
    // The menu message goes to the main window and to the application, and one drain handles both.
    // The result is the join window the application has afterwards, null if there is none.
    TJoinWin* OpenJoin() {
        app->MainWindow()->PostMessage(kMsgMenuPhones);
        BMessage m(kMsgMenuPhones);
        app->PostMessage(&m);
        DrainAll();
        return app->JoinWindow();
    }
    // A port nobody listens on now, kept in the settings file: tests run side by side.
    int32 UsePort() {
        BPhoneServer probe(nullptr, "");
        // Port 0 lets the system choose a free port. The probe must stop before the application
        // starts, or the port would be found taken.
        EXPECT_EQ(probe.Start(0), B_OK);
        int32 port = probe.Port();
        probe.Stop();
        Settings("[ Phones ]\nPort = " + std::to_string(port) + "\n");
        return port;
    }
    // Gives everything from the heading to the end of the file, so an exact comparison also shows
    // that no other section follows. Without the section the result is empty.
    std::string Section() {
        std::string text = tu::read_file(ini);
        size_t at = text.find("[ Phones ]");
        return at == std::string::npos ? std::string() : text.substr(at);
    }
};

} // namespace

TEST_F(JoinWinTest, OffUntilAskedForThenTheWindowAndItsCodes) {
    int32 port = UsePort();
    std::string p = std::to_string(port);
    Start();
    ASSERT_NE(app->Phones(), nullptr);
    EXPECT_FALSE(app->Phones()->IsRunning()) << "no socket by default";
    TJoinWin* join = OpenJoin();
    ASSERT_NE(join, nullptr);
    EXPECT_NE(std::string(join->Title()).find("スマホ"), std::string::npos);
    ASSERT_TRUE(app->Phones()->IsRunning());
    const TJoinState& st = join->State();
    EXPECT_EQ(st.host, kShownHost);
    EXPECT_EQ(st.port, port);
    std::set<std::string> shown;
    for (int i = 0; i < 4; ++i) {
        // rfind with position 0 looks only at the start of the text, so this is a test for a
        // prefix. Seats count from 0 in the array and from 1 in the address: index 2 has s=3.
        EXPECT_EQ(st.seats[i].address.rfind("http://" + kShownHost + ":" + p +
                                                "/?s=" + std::to_string(i + 1) +
                                                "&t=" + app->Phones()->Server().Token(),
                                            0),
                  0u);
        shown.insert(st.seats[i].address);
    }
    // The texts are joined with line breaks because the address is drawn on three lines, broken
    // after the port's slash and again before the token. The search below spans those lines.
    auto texts = DrawnTexts(join->View());
    std::string all;
    for (auto& t : texts)
        all += t + "\n";
    EXPECT_NE(all.find("TCP ポート " + p), std::string::npos) << all;
    EXPECT_NE(all.find("http://" + kShownHost + ":" + p + "/\n?s=3&t=\n" +
                       app->Phones()->Server().Token()),
              std::string::npos)
        << "each seat's address in text";

    // The codes read back as the addresses in text, at x1 and drawn at x2.
    std::string png1 = screen_path("join.png");
    ASSERT_TRUE(SaveWindowImage(join, png1.c_str()));
    // Comparing sets leaves the order of reading open but still demands all four addresses and
    // nothing else.
    EXPECT_EQ(decoded(png1), shown);
    join->SetScale(2);
    DrainAll();
    std::string png2 = screen_path("join-x2.png");
    ASSERT_TRUE(SaveWindowImage(join, png2.c_str()));
    EXPECT_EQ(decoded(png2), shown);

    // Closed, it keeps accepting; opened again, the same token.
    std::string token = app->Phones()->Server().Token();
    // Closing the window must not end the server: phones already joined go on playing, and a code
    // scanned earlier keeps its token.
    RequestClose(join);
    DrainAll();
    EXPECT_EQ(app->JoinWindow(), nullptr);
    EXPECT_TRUE(app->Phones()->IsRunning());
    join = OpenJoin();
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(app->Phones()->Server().Token(), token);

    // The switch stops accepting: nothing listens, no code is shown.
    BMessage toggle(kMsgJoinToggle);
    join->PostMessage(&toggle);
    DrainAll();
    EXPECT_FALSE(app->Phones()->IsRunning());
    EXPECT_TRUE(join->State().seats[0].address.empty());
    RawConnection c(port);
    EXPECT_FALSE(c.Connected());
    Stop();
    // Accept = 0 is the default, yet it is written here because the port is not the default one,
    // and the section is saved as a whole.
    EXPECT_EQ(Section(), "[ Phones ]\nAccept = 0\nPort = " + p + "\n\n");
}

TEST_F(JoinWinTest, OnlyLoopbackIsSaid) {
    UsePort();
    // Replaces the list from SetUp before the application starts, so no address is left that a
    // phone could reach.
    layer::overrides().interfaces =
        std::vector<layer::net_interface>{{"lo", true, true, {"127.0.0.1"}}};
    Start();
    TJoinWin* join = OpenJoin();
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(join->State().host, "");
    bool said = false;
    for (auto& t : DrawnTexts(join->View()))
        said |= t.find("ループバック以外のネットワークにつながっていません") != std::string::npos;
    EXPECT_TRUE(said);
}

TEST_F(JoinWinTest, AcceptingAndThePortAreKept) {
    int32 port = UsePort();
    std::string p = std::to_string(port);
    Start();
    EXPECT_FALSE(app->Phones()->IsRunning());
    OpenJoin();
    ASSERT_TRUE(app->Phones()->IsRunning());
    EXPECT_EQ(app->Phones()->Server().Port(), port);
    Stop();
    EXPECT_EQ(Section(), "[ Phones ]\nAccept = 1\nPort = " + p + "\n\n");
    // Back to the defaults, so the second start can only know the port and the accepting from the
    // file.
    gxPhoneSet = TPhoneSet();
    Start();
    EXPECT_TRUE(app->Phones()->IsRunning()) << "accepting at start, without the window";
    EXPECT_EQ(app->JoinWindow(), nullptr);
    Stop();

    // The defaults, even spelt out, are not written.
    gxPhoneSet = TPhoneSet();
    Settings("[phones]\naccept = 0\nport = 48765\n");
    Start();
    EXPECT_FALSE(app->Phones()->IsRunning());
    Stop();
    EXPECT_EQ(Section(), "");
    EXPECT_EQ(tu::read_file(ini).find("Phones"), std::string::npos);
}

TEST_F(JoinWinTest, ATakenPortIsSaidAndAnotherOffered) {
    int32 port = UsePort();
    // Holds the port for the rest of the test, so the application's own attempt to listen on it
    // must fail.
    BPhoneServer other(nullptr, "");
    ASSERT_EQ(other.Start(port), B_OK);
    Start();
    TJoinWin* join = OpenJoin();
    ASSERT_NE(join, nullptr);
    EXPECT_FALSE(app->Phones()->IsRunning());
    EXPECT_TRUE(join->State().portBusy);
    bool said = false;
    for (auto& t : DrawnTexts(join->View()))
        said |= t.find("ポート " + std::to_string(port) + " は他のプログラムが使っています") !=
                std::string::npos;
    EXPECT_TRUE(said);
    BMessage another(kMsgJoinOtherPort);
    join->PostMessage(&another);
    DrainAll();
    ASSERT_TRUE(app->Phones()->IsRunning());
    // The port offered instead is a higher one than the port that was taken.
    EXPECT_GT(app->Phones()->Server().Port(), port);
    EXPECT_FALSE(join->State().portBusy);
    // Copied now, because Stop() deletes the application and its server with it.
    int32 other_port = app->Phones()->Server().Port();
    Stop();
    EXPECT_NE(Section().find("Port = " + std::to_string(other_port)), std::string::npos);
}

// A start that failed for another reason than a taken port says so, not that phones were
// turned away on purpose; the toggle then starts afresh.
TEST_F(JoinWinTest, AFailedStartIsSaid) {
    UsePort();
    Start();
    const struct {
        status_t status;
        const char* said;
    } rows[] = {
        {B_ENTRY_NOT_FOUND, "スマホ用のモジュール（kwizora-phones.so）が見つからないため"},
        {B_ERROR, "受付を始められませんでした。"},
        {B_OK, "受付を止めています。"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.said);
        // The window is made directly with the status to be shown, since a real start would not
        // give these errors at will. B_OK while the server is not running stands for phones
        // switched off on purpose.
        auto* join = new TJoinWin(app->Phones(), row.status);
        DrainMessages(join);
        bool said = false;
        for (auto& t : DrawnTexts(join->View()))
            said |= t.find(row.said) != std::string::npos;
        EXPECT_TRUE(said);
        EXPECT_FALSE(join->State().portBusy);
        // One row also presses the switch. The start succeeds and clears the error, and the server
        // is stopped again so that the next row finds it off.
        if (row.status == B_ERROR) {
            BMessage toggle(kMsgJoinToggle);
            join->PostMessage(&toggle);
            DrainAll();
            EXPECT_TRUE(app->Phones()->IsRunning());
            EXPECT_EQ(join->State().startError, B_OK);
            app->Phones()->Stop();
        }
        join->Quit();
    }
    Stop();
}

TEST_F(JoinWinTest, APhoneIsItsSeatsKeysOnTheEntryScreen) {
    UsePort();
    Start();
    TJoinWin* join = OpenJoin();
    ASSERT_NE(join, nullptr);
    BPhoneServer& server = app->Phones()->Server();
    TKWIZORAView* game = app->MainWindow()->GameView();
    // Index 1 is seat 2, which the phone's messages call 2.
    ASSERT_TRUE(game->Player(1).manualPlayer);
    // The first character of the query is dropped so that the rest can follow /ws directly. The
    // origin goes along as a separate argument.
    PhoneSocket phone(server.Port(), "/ws" + PhoneQuery(server, 1).substr(1), PhoneOrigin(server));
    ASSERT_TRUE(phone.WaitMessage("W 2 #80b0ff"));
    phone.Send("P 2 c 1");
    // The game is looked at only after the answer has come, because the press travels over a
    // socket and is not handled within Send().
    ASSERT_TRUE(phone.WaitMessage("A 1"));
    EXPECT_FALSE(game->Player(1).manualPlayer) << "seat 2 became a computer, as its key does";
    EXPECT_EQ(game->Player(1).comLevel, 1);
    phone.Send("N Ann");
    ASSERT_TRUE(phone.WaitMessage("M Ann"));
    // The reply to the phone does not show that the window has the nickname yet, so its state is
    // waited for separately.
    ASSERT_TRUE(WaitUntil([&] { return join->State().seats[1].nickname == "Ann"; }));
    EXPECT_TRUE(join->State().seats[1].connected);
    EXPECT_EQ(layer::phone_nickname(1), "Ann");
    {
        // The final ranking names the seat's phone.
        auto* win = new BWindow(BRect(0, 0, 764, 99), "ranking", B_TITLED_WINDOW, 0);
        auto* ques = new TQuesView(BRect(0, 0, 764, 99));
        win->AddChild(ques);
        const TRankRow rows[kPlayers] = {{1, 1, 90}, {2, 0, 30}, {3, 2, 0}, {3, 3, 0}};
        ques->ShowRanking(rows);
        DrainMessages(win);
        std::vector<std::string> texts = DrawnTexts(ques);
        EXPECT_NE(std::find(texts.begin(), texts.end(), "（Ann）"), texts.end());
        // Counts the texts that begin with the opening bracket. Exactly one means that the three
        // seats without a phone show no empty pair of brackets.
        EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                                [](const std::string& t) { return t.rfind("（", 0) == 0; }),
                  1)
            << "only the phone's seat has a name";
        win->Quit();
    }

    {
        // The key setup window shows the seat's phone beside its keys.
        BMessenger(app->MainWindow()).SendMessage(kMsgMenuKeySet);
        DrainAll();
        TKeySetWin* keys = app->MainWindow()->KeySetWin();
        ASSERT_NE(keys, nullptr);
        BView* table = keys->FindView("KeySetView");
        ASSERT_NE(table, nullptr);
        // Makes the table draw again, and the drain after it lets that happen before the texts are
        // read.
        table->Invalidate();
        DrainAll();
        std::vector<std::string> texts = DrawnTexts(table);
        EXPECT_NE(std::find(texts.begin(), texts.end(), "スマホ（Ann）"), texts.end());
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "なし"), 3) << "the other seats";
        keys->PostMessage(B_QUIT_REQUESTED);
        DrainAll();
    }
    // The host frees the seat from the window.
    BMessage free(kMsgJoinFree);
    // The message counts seats from 0, so 1 frees seat 2. The phone's connection is closed as
    // well, not just its place in the window.
    free.AddInt32("seat", 1);
    join->PostMessage(&free);
    DrainAll();
    EXPECT_TRUE(phone.WaitClosed());
    EXPECT_FALSE(join->State().seats[1].held);
}

TEST(PhoneSeatKeys, TheSeatsFirstCharacterThatIsItsOwn) {
    // Each seat has two characters in the string, seat index n those at 2n and 2n + 1, so index 3
    // has the last pair, 55.
    EXPECT_EQ(TPhoneSeats::SeatKey("AaHh*:55", 0), 'A');
    EXPECT_EQ(TPhoneSeats::SeatKey("AaHh*:55", 1), 'H');
    EXPECT_EQ(TPhoneSeats::SeatKey("AaHh*:55", 3), '5');
    // Index 1 has the pair Ab, but A already stands in the pair before it, so b is the first that
    // names this seat alone. With AaAa nothing is left and the result is the zero character.
    EXPECT_EQ(TPhoneSeats::SeatKey("AaAb", 1), 'b') << "A belongs to seat 1";
    EXPECT_EQ(TPhoneSeats::SeatKey("AaAa", 1), '\0') << "nothing of its own";
    // Index 2 would start at position 4, past the end of a string of two characters.
    EXPECT_EQ(TPhoneSeats::SeatKey("Aa", 2), '\0') << "a short string";
}

TEST_F(JoinWinTest, ASlowPhoneIsToldAndTheWindowFollowsTheBigScreen) {
    UsePort();
    Start();
    // Set before the join window is opened, as the window takes its scale from the game when it is
    // made.
    app->MainWindow()->SetScale(2);
    TJoinWin* join = OpenJoin();
    ASSERT_NE(join, nullptr);
    EXPECT_FLOAT_EQ(join->Scale(), 2) << "as large as the game";
    BRect main = app->MainWindow()->Frame(), own = join->Frame();
    // The middles of both windows are compared, with one pixel allowed for rounding.
    EXPECT_NEAR((own.left + own.right) / 2, (main.left + main.right) / 2, 1);
    EXPECT_NEAR((own.top + own.bottom) / 2, (main.top + main.bottom) / 2, 1);

    struct Row {
        float rtt;
        bool warned;
    } rows[] = {{12.5f, false}, {30.0f, false}, {30.1f, true}, {-1, false}};
    for (const Row& r : rows) {
        TJoinView* v = join->View();
        // The state is written straight into the view, so exact times can be tried without a phone
        // on the network.
        v->state.seats[2].held = v->state.seats[2].connected = true;
        v->state.seats[2].roundTripMs = r.rtt;
        v->Invalidate();
        join->UpdateIfNeeded();
        bool warned = false;
        for (auto& t : DrawnTexts(v))
            warned |= t.find("30 ms を超えています") != std::string::npos;
        EXPECT_EQ(warned, r.warned) << r.rtt;
    }
}

// The picture of the help and the README: the default port, a phone on seat 2 with its
// nickname and round trip.
TEST_F(JoinWinTest, ThePictureWithAPhone) {
    // No UsePort() here: without a settings file the default port is used, and the picture is
    // meant to show that one. If another program holds it, the test is skipped and not failed.
    Start();
    TJoinWin* join = OpenJoin();
    ASSERT_NE(join, nullptr);
    if (!app->Phones()->IsRunning())
        GTEST_SKIP() << "the default port is taken on this machine";
    BPhoneServer& server = app->Phones()->Server();
    PhoneSocket phone(server.Port(), "/ws" + PhoneQuery(server, 1).substr(1), PhoneOrigin(server));
    ASSERT_TRUE(phone.WaitMessage("W 2"));
    phone.Send("N Ann");
    ASSERT_TRUE(WaitUntil([&] {
        // Drained on every try, because the window's state only moves on when its messages are
        // handled.
        DrainAll();
        return join->State().seats[1].nickname == "Ann" && join->State().seats[1].roundTripMs >= 0;
    }));
    join->UpdateIfNeeded();
    // Only the saving is checked, not what the picture shows.
    EXPECT_TRUE(SaveWindowImage(join, screen_path("join-held.png").c_str()));
}
