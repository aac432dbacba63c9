// The tool window that turns a text-form question file, or a CSV or TSV sheet of questions,
// into the dedicated form.
#pragma once
#include "platform/AppKit.h"
#include "platform/InterfaceKit.h"
#include "platform/StorageKit.h"

#include <string>

class TQAndAs;

// Commands of the window's buttons; none carries data.
enum : uint32 {
    kMsgCvtBrowse = 'brws',
    kMsgCvtCancel = 'cncl',
    kMsgCvtExpInfo = 'epqi',
    kMsgCvtGo = 'go',
    // "変換して使う": converts (when the file is not yet in the dedicated form) and asks the
    // application, with kMsgCvtUseFile, to make the result the game's question file.
    kMsgCvtUse = 'cvus',
    // To the application: string "path" (the dedicated-form file), bool "converted".
    kMsgCvtUseFile = 'cuse',
};

class TCvtWin : public BWindow {
public:
    // Built hidden, with its top-left corner at the given frame's, then kept on screen.
    explicit TCvtWin(BRect frame);
    ~TCvtWin() override;

    void MessageReceived(BMessage* message) override;
    // Escape acts as the cancel button.
    void DispatchMessage(BMessage* message, BHandler* target) override;
    void RefsReceived(BMessage* message);
    // Loads the named file and shows its title, author and number of questions; when it
    // does not load (or no name was entered) its box was shown and the fields are cleared.
    bool ExpQAndAsInfo();
    // The named question file or sheet into the set; a sheet's rows that are no questions
    // are listed in a box, with their rows and columns, and nothing of it is taken.
    bool LoadSource(const char* name, TQAndAs* set);
    void ButtonGoClicked();
    // The steps of "実行" up to the saved file, without its closing box; the target's name,
    // or empty when nothing was converted. alreadyBin: the source is in the dedicated form.
    std::string Convert(bool* alreadyBin);
    void ButtonExpInfoClicked();
    void ButtonBrowseClicked();
    void ButtonCancelClicked();
    void ButtonUseClicked();

protected:
    BButton* ButtonBrowse;
    BButton* ButtonCancel;
    BButton* ButtonExpInfo;
    BButton* ButtonGo;
    BButton* ButtonUse;
    BFilePanel* FilePanel;
    BStringView* SViewAuthorName;
    BStringView* SViewQueses;
    BStringView* SViewTitle;
    BTextControl* TxtCtrlOrgFName;
};
