// The main window: the "Файл" menu, the document title and the questions of the file lifecycle.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <vector>

class QAction;
class QMenu;

namespace ktm {

class TSession;

class TQOR : public QMainWindow
{
    Q_OBJECT
public:
    explicit TQOR(TSession &session, QWidget *parent = nullptr);

    // The windows FormShow shows (tile map window, tile viewer, tile editor, palette window) and the
    // command line it opens; set by the start-up before the main window is shown.
    void setStartupWindows(std::vector<QWidget *> windows) { m_startupWindows = std::move(windows); }
    void setCommandLine(const QStringList &args) { m_args = args; }

    QMenu *fileMenu() const { return m_fileMenu; }
    QMenu *recentMenu() const { return m_recentMenu; }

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

    TSession &m_session;
    QMenu *m_fileMenu = nullptr;
    QMenu *m_recentMenu = nullptr;
    QMenu *m_tilesMenu = nullptr;
    QMenu *m_mapMenu = nullptr;
    QAction *m_close = nullptr;
    QAction *m_reload = nullptr;
    QAction *m_save = nullptr;
    QAction *m_saveAs = nullptr;
    std::vector<QWidget *> m_startupWindows;
    QStringList m_args;
    bool m_shown = false;
};

} // namespace ktm
