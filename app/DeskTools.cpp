#include "app/DeskTools.h"

#include <cstring>
#include <string>

#include "app/Identity.h"

namespace {

const char* const kMakerFolder = "TOBARU";
const mode_t kMakerFolderMode = 0777; // as the umask leaves it
const float kScreenMargin = 5;
const float kLowestTop = 24; // keeps the title bar reachable
const float kGripWidth = 32; // the least of a title bar a pointer can take hold of
const float kGripHeight = 8;
const char* const kOkLabel = "ＯＫ";
const char* const kWebType = "text/html";

bool launched(status_t status) {
    return status == B_OK || status == B_ALREADY_RUNNING;
}

} // namespace

bool get_entry(const char* name, BEntry* entry, TBaseDir base) {
    if (!name || !*name || !entry)
        return false;

    if (name[0] == '/') {
        entry->SetTo(name, false);
        return true;
    }

    switch (base) {
    case BD_AS_GIVEN:
        return entry->SetTo(name, false) == B_OK;

    case BD_APP_DIR: {
        if (!be_app)
            return false;
        app_info info;
        if (be_app->GetAppInfo(&info) != B_OK)
            return false;
        BEntry exe(&info.ref);
        BDirectory folder;
        exe.GetParent(&folder);
        return entry->SetTo(&folder, name, false) == B_OK;
    }

    case BD_USER_SETTINGS: {
        BPath path;
        if (find_directory(B_USER_SETTINGS_DIRECTORY, &path, true) != B_OK)
            return false;
        path.Append(kMakerFolder);
        // Usually there already; a real failure shows up when the file is opened.
        create_directory(path.Path(), kMakerFolderMode);
        path.Append(name);
        entry->SetTo(path.Path(), false);
        return true;
    }
    }
    return false;
}

std::string user_settings_path(const char* name) {
    BPath path;
    if (find_directory(B_USER_SETTINGS_DIRECTORY, &path, false) != B_OK)
        return std::string();
    path.Append(kMakerFolder);
    path.Append(name);
    return path.Path();
}

std::string app_folder() {
    BEntry inApp, dir;
    BPath path;
    if (get_entry("_tmp_", &inApp, BD_APP_DIR) && inApp.GetParent(&dir) == B_OK &&
        dir.GetPath(&path) == B_OK)
        return path.Path();
    return "";
}

status_t user_settings_status() {
    BPath path;
    status_t status = find_directory(B_USER_SETTINGS_DIRECTORY, &path, true);
    if (status != B_OK)
        return status;
    path.Append(kMakerFolder);
    return create_directory(path.Path(), kMakerFolderMode);
}

bool title_bar_on_screen(BRect frame) {
    // The desktop puts the title bar in the strip just above the content.
    BRect bar(frame.left, frame.top - kLowestTop, frame.right, frame.top - 1);
    BScreen screen(B_MAIN_SCREEN_ID);
    do {
        BRect seen = bar & screen.Frame();
        if (seen.IsValid() && seen.Width() + 1 >= kGripWidth && seen.Height() + 1 >= kGripHeight)
            return true;
    } while (screen.SetToNext() == B_OK);
    return false;
}

BRect move_window_into_screen(BWindow* window) {
    if (!window)
        return BRect();
    BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
    BRect frame = window->Frame();
    BRect bounds = window->Bounds();

    float left = frame.left;
    float top = frame.top;
    if (frame.right > screen.right - kScreenMargin)
        left = screen.right - bounds.right - kScreenMargin;
    // After the right edge, so a window wider than the screen keeps its left edge visible.
    if (left < kScreenMargin)
        left = kScreenMargin;
    if (frame.bottom > screen.bottom - kScreenMargin)
        top = screen.bottom - bounds.bottom - kScreenMargin;
    if (top < kLowestTop)
        top = kLowestTop;

    window->MoveTo(left, top);
    return BRect(left, top, left + bounds.right, top + bounds.bottom);
}

bool show_help(const char* name, const char* caption, const char* failText) {
    BEntry entry;
    get_entry(name, &entry, BD_APP_DIR);

    status_t status = B_ENTRY_NOT_FOUND;
    entry_ref ref;
    if (entry.GetRef(&ref) == B_OK)
        status = be_roster->Launch(&ref);
    if (launched(status))
        return true;

    // Name the file that was looked for, even when the entry could not be set.
    BPath path;
    std::string where = entry.GetPath(&path) == B_OK ? path.Path() : (name ? name : "");
    std::string text = std::string(failText ? failText : "") + where;
    show_msg(caption, text.c_str(), kOkLabel, B_WARNING_ALERT);
    return false;
}

bool show_url(const char* url, const char* caption, const char* failText) {
    // The address goes over whole as the only argument, however long it is.
    const char* address = url ? url : "";
    const char* args[1] = {address};
    if (launched(be_roster->Launch(kWebType, 1, args)))
        return true;

    std::string text = std::string(failText ? failText : "") + address;
    show_msg(caption, text.c_str(), kOkLabel, B_WARNING_ALERT);
    return false;
}

int32 show_msg(const char* caption, const char* text, const char* button, alert_type type) {
    std::string body = std::string(caption ? caption : "") + "\n\n" + (text ? text : "");
    // Go() deletes the box when it closes.
    // Titled with the caption, as the window manager shows it.
    auto* alert = new BAlert(alert_caption(), body.c_str(), button ? button : kOkLabel, nullptr,
                             nullptr, B_WIDTH_AS_USUAL, B_OFFSET_SPACING, type);
    return alert->Go();
}

char* reext(const char* name, const char* ext, char* out) {
    std::string result = name ? name : "";
    // Only a dot in the last path component starts an extension; a dot in a folder
    // name ("q.files/quiz") must not cut the file name away.
    size_t slash = result.rfind('/');
    size_t dot = result.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        result.resize(dot + 1);
    else
        result += '.';
    result += ext ? ext : "";
    memcpy(out, result.c_str(), result.size() + 1);
    return out;
}
