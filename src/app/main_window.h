// The main window: the "Файл" menu, the document title and the questions of the file lifecycle.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;

namespace ktm {

class TSession;
class TTextPanel;

class TQOR : public QMainWindow
{
    Q_OBJECT
public:
    explicit TQOR(TSession &session, QWidget *parent = nullptr);

    // The tool windows the main window shows, hides and places; set by the start-up.
    struct ToolWindows {
        QWidget *tileViewer = nullptr;
        QWidget *tileEditor = nullptr;
        QWidget *tileMap = nullptr;
        QWidget *workspace = nullptr;
        QWidget *blockMap = nullptr;
        QWidget *hexEditor = nullptr;
        QWidget *palette = nullptr;
        QWidget *about = nullptr;
    };
    // Also follows each window's showing and hiding with its check mark in the "Настройки" menu.
    void setToolWindows(const ToolWindows &windows);
    void setCommandLine(const QStringList &args) { m_args = args; }
    // Another question before the program ends (after the document's): false stops the quit.
    void addQuitQuestion(std::function<bool()> ask) { m_quitQuestions.push_back(std::move(ask)); }

    QMenu *fileMenu() const { return m_fileMenu; }
    QMenu *recentMenu() const { return m_recentMenu; }
    QMenu *settingsMenu() const { return m_settingsMenu; }
    QMenu *tilesMenu() const { return m_tilesMenu; }
    QMenu *mapMenu() const { return m_mapMenu; }
    TTextPanel *textPanel() const { return m_textPanel; }

    // Puts the windows at their default places.
    void InitPoses();
    // Repaints the two grid colour swatches.
    void drawGridColors();

    // Menu commands.
    void OpenFileClick();
    void OpenLastFile(int index);
    void FileCloseClick();
    void ReloadFileClick();
    void SaveFileClick();
    void SaveFileAsClick();
    void ExitProgramClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void FormShow();
    void rebuildRecentMenu();
    void updateDocumentActions();
    void askReload();
    // "Файл изменён! Сохранить?" when the document has unsaved changes: Yes saves, No goes on, Cancel
    // (or a failed save) stops. True when the command may go on.
    bool askSaveChanges();
    void buildClient();
    void buildSettingsMenu();
    void buildPaletteMenu();
    void syncSettingsChecks();
    // The "Настройки" check mark that says whether `window` is shown, or null.
    QAction *checkFor(const QObject *window) const;
    void toggleWindow(QWidget *w, QAction *check);
    bool eventFilter(QObject *watched, QEvent *event) override;

    TSession &m_session;
    QMenu *m_fileMenu = nullptr;
    QMenu *m_recentMenu = nullptr;
    QMenu *m_tilesMenu = nullptr;
    QMenu *m_mapMenu = nullptr;
    QAction *m_close = nullptr;
    QAction *m_reload = nullptr;
    QAction *m_save = nullptr;
    QAction *m_saveAs = nullptr;
    QMenu *m_settingsMenu = nullptr;
    QMenu *m_helpMenu = nullptr;
    QAction *m_showViewer = nullptr;
    QAction *m_showEditor = nullptr;
    QAction *m_showMap = nullptr;
    QAction *m_showWorkspace = nullptr;
    QAction *m_showBlockMap = nullptr;
    QAction *m_showPalette = nullptr;
    QComboBox *m_penMode = nullptr;
    QLabel *m_gridColor = nullptr;
    QCheckBox *m_animation = nullptr;
    QCheckBox *m_drawTile = nullptr;
    TTextPanel *m_textPanel = nullptr;
    QMenu *m_tableMenu = nullptr;
    int m_swatchX = 0;
    ToolWindows m_windows;
    QStringList m_args;
    std::vector<std::function<bool()>> m_quitQuestions;
    bool m_shown = false;
    bool m_reloadAsked = false; // the reload question is open: further notices are merged into it
};

} // namespace ktm
