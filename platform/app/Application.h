// The process's application looper. Run() returns once QuitRequested has returned true.
#pragma once
#include "platform/app/Looper.h"
#include "platform/storage/StorageDefs.h"

enum : uint32 { B_MULTIPLE_LAUNCH = 0x1, B_EXCLUSIVE_LAUNCH = 0x2 };

struct app_info {
    entry_ref ref; // the executable
    std::string signature;
    uint32 flags = 0;
};

class BApplication : public BLooper {
public:
    // With B_EXCLUSIVE_LAUNCH the signature is claimed per user: a second start asks the
    // first to bring its windows to the front and exits 0. Tests never claim. From here on
    // SIGTERM, SIGINT and SIGHUP post B_QUIT_REQUESTED once Run() runs (tests keep their
    // default action). Without a display the process says so in one line and exits 1.
    explicit BApplication(const char* signature, uint32 launchFlags = B_MULTIPLE_LAUNCH);
    ~BApplication() override;

    virtual void Run();
    void Quit() override;
    bool QuitRequested() override;
    virtual void AboutRequested();
    // Called when a second start asks this instance to show itself.
    virtual void ActivateRequested();
    void DispatchMessage(BMessage* message, BHandler* target) override;
    status_t GetAppInfo(app_info* info) const;
    const char* Signature() const;
    // Desktop file id (reverse-DNS) given to the desktop, so it finds the icon. It names
    // the windows' icon too: the icon theme's of that name, else "<id>.png" beside the
    // executable. Set before the application object is made.
    static void SetDesktopFileName(const char* id);
    // The program's name (its executable's by default), given to Qt and used for the
    // private runtime folder. Set before the application object is made.
    static void SetProgramName(const char* name);
    // The language of Qt's own texts in dialogs and menus ("ja"), whatever the desktop's.
    static void SetLanguage(const char* language);

private:
    std::string fSignature;
    uint32 fFlags = 0;
    bool fOwnsQt = false;
    bool fRunning = false;
    bool fQuitPending = false;         // a quit signal came before Run()
    BApplication* fPrevious = nullptr; // a test may make one application inside another
};

extern BApplication* be_app;
