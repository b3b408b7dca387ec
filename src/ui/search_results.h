// The search results window ("Результаты поиска"): the hits of the relative search, go to a hit,
// `.rss` files, and a first character table made from a hit. Not modal; it stays above the main
// window. A long search shows its progress here and can be cancelled, keeping what it has found.
#pragma once

#include <QList>
#include <QWidget>

class QAction;
class QListWidget;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;

namespace ktm {

class TSession;

class Tsearchresform : public QWidget
{
    Q_OBJECT
public:
    explicit Tsearchresform(TSession &session, QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }
    // Clears the list, searches the open file for `text` (at least 2 characters) and shows the window.
    void runRelativeSearch(const QString &text);
    // Files of this size and more are searched in pieces, with progress and "Отмена".
    static constexpr int64_t kProgressThreshold = int64_t(64) << 20;

    // Commands.
    void GoTo();
    void LoadClick();
    void SaveClick();
    void ClearClick();
    void MakeTableClick();

signals:
    // Go to: the tile map starts at the offset.
    void goToRequested(qint64 offset);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layOut();
    // The selected line, or empty when nothing is selected.
    QString selectedLine() const;

    TSession &m_session;
    QMenuBar *m_menuBar;
    QListWidget *m_list;
    QMenu *m_popup;
    QProgressBar *m_progress;
    QPushButton *m_cancel;
    bool m_cancelled = false;
    bool m_searching = false; // a relative search runs (in pieces, taking events meanwhile)
    bool m_placed = false;
    QList<QAction *> m_keys;
};

} // namespace ktm
