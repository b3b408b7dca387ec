// TfmMain: the hex editor window. Shows one region of the document (or of the workspace map's stream)
// in a THexEditor, copies the user's edits back at idle moments as undoable document edits, and offers
// find, replace, convert, go to, view settings, saving of files of its own and printing.
#pragma once

#include "hex_editor.h"
#include "model/hex_requests.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QMenu;
class QPrinter;

namespace ktm {

class TSession;
class THexEditor;
class TProgressPanel;

// A question for a file name (Open and Save As). The program supplies the asker (its own dialogs,
// which tests answer); without one the window asks with Qt's dialog.
struct THexFileQuestion {
    QString title;
    bool save = false;
    bool *readOnly = nullptr; // Open: when set, an "Open as read-only" box is offered and its tick given here
};
using THexFileAsker = std::function<QString(QWidget *parent, const THexFileQuestion &question)>;

class TfmMain : public QMainWindow
{
    Q_OBJECT
public:
    // The regions of ComboBox1, in order.
    enum Region { rgTileMap = 0, rgWorkspace, rgBlockMap, rgTiles, rgExtraTiles, rgExtraArea };

    explicit TfmMain(TSession &session, QWidget *parent = nullptr);
    ~TfmMain() override;

    THexEditor *editor() const { return m_editor; }
    QComboBox *regionBox() const { return m_combo; }
    void setFileAsker(THexFileAsker asker) { m_fileAsker = std::move(asker); }
    // The program's arguments without its own name. A file followed by "/p" is loaded and printed at
    // once, then printFinished is emitted; a file alone is the main window's to open as the document.
    void setCommandLine(const QStringList &args);
    // Before the program ends: when the editor holds changed data of its own (not a region of the
    // document), asks whether to save it. False when the user cancels or the save fails.
    bool confirmOwnDataSaved();

    // Loads a region's data and goes to its position.
    void ComboBox1Change();
    // Copy-back, caption, status bar and command states; runs at idle moments.
    void HexIdleUpdate();
    bool HexDataChanged() const { return m_hexDataChanged; }
    // The region edits go back to; -1 while the editor holds a file or new data of its own.
    int target() const { return m_target; }
    QString panelText(int panel) const;
    QAction *action(const QString &name) const;
    // The printer the print commands use; "Print Setup..." chooses it.
    QPrinter &printer();

    // Commands (the action list's handlers).
    void acFileOpenExecute();
    void acFileNewExecute();
    bool acFileSaveExecute();
    void acFilePrintExecute();
    void acEditFindExecute();
    void acEditFindNextExecute();
    void acEditReplaceExecute();
    void acEditConvertExecute();
    void acEditGotoExecute();
    // Runs the go-to text as the Goto prompt would (false when it is empty or not a number).
    bool gotoText(const QString &text);
    TFindRec &findRec() { return FFindRec; }
    TReplaceRec &replaceRec() { return FReplaceRec; }
    // Finds and replaces as confirmed in the replace dialog; returns the number of replacements.
    int runReplace();
    void setProgress(const QString &text);
    // Loads and saves of this size and more show a box with their progress and "Cancel" (the Alt key
    // cancels any of them, as it cancels a find).
    static constexpr int64_t kProgressBoxMin = int64_t(8) << 20;

signals:
    // The command line's print is over: `problem` says why it failed, empty when it printed.
    void printFinished(const QString &problem);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString askFile(const THexFileQuestion &question);
    THexFileAsker m_fileAsker;
    void buildActions();
    void buildMenus();
    void scheduleIdle();
    void loadRegion(int item, std::optional<int64_t> position);
    void copyBack();
    void refreshFromTarget();
    void updateStatus();
    void updateActions();
    // Loads a file of the editor's own (with progress); false when it failed or was cancelled. A
    // failure is shown in a box, or, with `problem`, said there instead.
    bool loadFile(const QString &name, bool readOnly, QString *problem = nullptr);
    // The command line's print of `name`; returns why it failed, empty when it printed.
    QString printFile(const QString &name);
    // The document was closed or another one opened: a region shows the new state, and edits typed
    // before never reach another document.
    void documentReplaced();
    // A region of the document's buffer (not the workspace map's stream).
    bool documentRegion() const { return m_target >= 0 && m_target != rgWorkspace; }
    // Runs a long load or save with the progress event in panel 7 and, from kProgressBoxMin bytes on,
    // in a box whose "Cancel" stops it.
    THexIoResult withProgress(const QString &label, int64_t size,
                              const std::function<THexIoResult(const std::function<bool(int)> &)> &operation);
    bool CheckEditorModified();
    bool SaveEditorData();
    void loadBookmarks();
    void storeBookmarks();
    void loadEditorSettings();
    void storeEditorSettings();
    void setOffsetFormat(const QString &format);
    void askNumber(const QString &caption, int min, int max, int value, const std::function<void(int)> &apply);
    void acViewOffsetEditFormatExecute();
    void acViewOptionsExecute();
    void acViewTranslationEditCustomExecute();
    void showError(const QString &text);
    QAction *addAction(const QString &name, const QString &caption, const QKeySequence &key = {});

    TSession &m_session;
    THexEditor *m_editor = nullptr;
    QComboBox *m_combo = nullptr;
    QLabel *m_panels[7] = {};
    TProgressPanel *m_progress = nullptr;
    QMenu *m_translationMenu = nullptr;
    QList<QAction *> FTranslationActions;
    TFindRec FFindRec;
    TReplaceRec FReplaceRec;
    QString FGoto = QStringLiteral("h100");
    bool m_hexDataChanged = false;
    bool m_refreshPending = false;
    bool m_idleScheduled = false;
    int m_target = rgTileMap;
    int m_shownRegion = rgTileMap; // the box's item before the user picks another
    QStringList m_args;
    std::unique_ptr<QPrinter> m_printer;
};

} // namespace ktm
