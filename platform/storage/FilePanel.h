// A non-modal open panel (a Qt file dialog, not the native one, so its labels and title
// can be set). Choosing files posts B_REFS_RECEIVED with "refs" to the target.
#pragma once
#include "platform/app/Messenger.h"
#include "platform/storage/StorageDefs.h"
#include <memory>
#include <string>
#include <vector>

class BMessage;
class BRefFilter;
struct FilePanelImpl;

enum file_panel_mode { B_OPEN_PANEL, B_SAVE_PANEL };
enum file_panel_button { B_CANCEL_BUTTON, B_DEFAULT_BUTTON };
enum : uint32 { B_FILE_NODE = 0x1, B_DIRECTORY_NODE = 0x2, B_SYMLINK_NODE = 0x4 };

class BFilePanel {
public:
    BFilePanel(file_panel_mode mode = B_OPEN_PANEL, BMessenger* target = nullptr,
               const entry_ref* directory = nullptr, uint32 nodeFlavors = 0,
               bool allowMultipleSelection = true, BMessage* message = nullptr,
               BRefFilter* filter = nullptr, bool modal = false, bool hideWhenDone = true);
    ~BFilePanel();
    void Show();
    void Hide();
    bool IsShowing() const;
    void SetTarget(BMessenger target) { fTarget = target; }
    void SetPanelDirectory(const entry_ref* ref);
    void SetPanelDirectory(const char* path);
    std::string PanelDirectory() const { return fDirectory; }
    void SetButtonLabel(file_panel_button button, const char* label);
    std::string ButtonLabel(file_panel_button button) const;
    void SetTitle(const char* title);
    // The choices of the panel's file-type box, first one chosen, each "label (*.a *.b)".
    void SetNameFilters(const std::vector<std::string>& filters);
    std::string Title() const { return fTitle; }
    // What choosing these files does: posts the refs message to the target.
    void Choose(const std::vector<std::string>& paths);

private:
    void EnsureDialog();
    BMessenger fTarget;
    std::unique_ptr<BMessage> fMessage;
    std::string fDirectory, fTitle, fDefaultLabel, fCancelLabel;
    std::vector<std::string> fFilters;
    bool fMultiple, fHideWhenDone;
    bool fShowing = false;
    std::unique_ptr<FilePanelImpl> fImpl;
};
