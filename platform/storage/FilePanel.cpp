/*
 * Wraps a Qt file dialog that is built on the first Show() and then kept for reuse. Title, button
 * labels and name filters are only stored by their setters and reach the dialog at the next
 * Show(), while a new folder goes to an existing dialog at once. Accepted files pass through
 * Choose(), which turns the paths into refs on a copy of the message, sends it to the target and
 * may then hide the panel.
 */
#include "platform/storage/FilePanel.h"
#include "platform/app/Message.h"
#include "platform/internal/Overrides.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QHeaderView>
#include <QSplitter>
#include <QTreeView>

// Keeps the Qt type out of the header; dialog stays null until EnsureDialog() makes it.
struct FilePanelImpl {
    QFileDialog* dialog = nullptr;
};

// Takes ownership of message, so the caller must not delete it. target and directory are read only
// here and may be null.
BFilePanel::BFilePanel(file_panel_mode, BMessenger* target, const entry_ref* directory, uint32,
                       bool multiple, BMessage* message, BRefFilter*, bool, bool hideWhenDone)
    : fMessage(message), fMultiple(multiple), fHideWhenDone(hideWhenDone),
      fImpl(std::make_unique<FilePanelImpl>()) {
    if (target)
        fTarget = *target;
    if (directory)
        fDirectory = directory->Path();
}

BFilePanel::~BFilePanel() {
    // The dialog has no parent widget to delete it. Its connection captures this, so it must not
    // outlive the panel.
    delete fImpl->dialog;
}

void BFilePanel::EnsureDialog() {
    if (fImpl->dialog)
        return;
    auto* d = new QFileDialog();
    d->setOption(QFileDialog::DontUseNativeDialog, true);
    d->setFileMode(fMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    d->setAcceptMode(QFileDialog::AcceptOpen);
    d->setModal(false);
    // Wide enough for Japanese column titles, sizes and dates: no column is cut.
    d->resize(760, 480);
    if (auto* list = d->findChild<QTreeView*>("treeView")) {
        list->header()->setStretchLastSection(false);
        list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        // Set after the call for all columns, which would otherwise overwrite it: the first column
        // takes the width the others leave.
        list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    if (auto* split = d->findChild<QSplitter*>("splitter"))
        split->setSizes({150, 610});
    QObject::connect(d, &QFileDialog::filesSelected, d, [this, d](const QStringList& files) {
        // A name typed in full leaves its completion list open, which would swallow the next
        // key or click of the window the panel returns to.
        for (QCompleter* c : d->findChildren<QCompleter*>())
            if (c->popup())
                c->popup()->hide();
        std::vector<std::string> paths;
        for (const QString& f : files)
            paths.push_back(f.toStdString());
        Choose(paths);
    });
    fImpl->dialog = d;
}

void BFilePanel::Show() {
    EnsureDialog();
    QFileDialog* d = fImpl->dialog;
    d->setWindowTitle(QString::fromUtf8(fTitle.c_str()));
    if (!fDirectory.empty())
        d->setDirectory(QString::fromStdString(fDirectory));
    if (!fDefaultLabel.empty())
        d->setLabelText(QFileDialog::Accept, QString::fromUtf8(fDefaultLabel.c_str()));
    if (!fCancelLabel.empty())
        d->setLabelText(QFileDialog::Reject, QString::fromUtf8(fCancelLabel.c_str()));
    if (!fFilters.empty()) {
        QStringList filters;
        for (const std::string& f : fFilters)
            filters << QString::fromUtf8(f.c_str());
        d->setNameFilters(filters);
    }
    // With hiddenPanels set the dialog is still built and filled in, and the panel counts as
    // showing, but no window appears.
    if (!layer::overrides().hiddenPanels) {
        d->show();
        d->raise();
        d->activateWindow();
    }
    fShowing = true;
}

void BFilePanel::Hide() {
    if (fImpl->dialog)
        fImpl->dialog->hide();
    fShowing = false;
}

bool BFilePanel::IsShowing() const {
    return fShowing;
}

void BFilePanel::SetPanelDirectory(const entry_ref* ref) {
    if (ref)
        SetPanelDirectory(ref->Path().c_str());
}

void BFilePanel::SetPanelDirectory(const char* path) {
    fDirectory = path ? path : "";
    if (fImpl->dialog)
        fImpl->dialog->setDirectory(QString::fromStdString(fDirectory));
}

void BFilePanel::SetButtonLabel(file_panel_button button, const char* label) {
    (button == B_DEFAULT_BUTTON ? fDefaultLabel : fCancelLabel) = label ? label : "";
}

std::string BFilePanel::ButtonLabel(file_panel_button button) const {
    return button == B_DEFAULT_BUTTON ? fDefaultLabel : fCancelLabel;
}

void BFilePanel::SetTitle(const char* title) {
    fTitle = title ? title : "";
}

void BFilePanel::SetNameFilters(const std::vector<std::string>& filters) {
    fFilters = filters;
}

void BFilePanel::Choose(const std::vector<std::string>& paths) {
    // A copy, so the refs of one choice do not pile up in the next.
    BMessage msg = fMessage ? *fMessage : BMessage(B_REFS_RECEIVED);
    for (const auto& p : paths) {
        size_t slash = p.rfind('/');
        if (slash == std::string::npos)
            continue;
        // "/home/a.txt" gives "/home" and "a.txt"; "/a.txt" has its slash at 0, where the folder
        // part would be empty, so "/" is passed.
        entry_ref ref(slash == 0 ? "/" : p.substr(0, slash).c_str(), p.substr(slash + 1).c_str());
        msg.AddRef("refs", &ref);
    }
    fTarget.SendMessage(&msg);
    if (fHideWhenDone)
        Hide();
}
