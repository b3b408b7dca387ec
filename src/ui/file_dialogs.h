// Open and save dialogs of the program, with filters written as "shown text|patterns|..." pairs.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace ktm {

// Turns "Text (*.a; *.b)|*.a;*.b|..." pairs into Qt's "Text (*.a *.b);;..." form. The patterns of
// each pair are those after the bar; "*.*" becomes "*" so that files without an extension match.
QString qtFileFilter(const QString &pairs);

struct FileDialogRequest {
    QString title;
    QString filter;        // in the pairs form above
    QString defaultSuffix; // without the dot
    bool save = false;     // a save dialog asks before overwriting
    int selectedFilter = 0; // index of the pair shown first
    QString fileName = {};  // the name proposed, or empty
    int *chosenFilter = nullptr; // when set, receives the index of the pair in use when confirmed
    // When set, an open dialog offers a check box with `readOnlyText` (e.g. "Open as read-only"),
    // unticked at first, and this receives whether it was ticked when confirmed.
    bool *readOnly = nullptr;
    QString readOnlyText = {};
};

// Runs the dialog and returns the chosen path, or an empty string when cancelled.
QString askFileName(QWidget *parent, const FileDialogRequest &request);

// Tests answer the dialogs without a person: while set, askFileName returns what this returns.
using FileDialogProvider = std::function<QString(const FileDialogRequest &)>;
void setFileDialogProvider(FileDialogProvider provider);

} // namespace ktm
