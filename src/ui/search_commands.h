// The search commands of the "Карта тайлов" menu: "Поиск..." (Ctrl+F) runs the search dialog's choice,
// "Найти далее" (F3) repeats the last hex or table search after its hit, and "Посмотреть результаты
// поиска..." (Ctrl+F11) shows the results window.
//
// Hex and table searches start at the byte under the tile map's cursor, go forward, and wrap to the
// start of the file once; "Не нашёл!!!" means the whole file has no hit.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

class QAction;
class QWidget;

namespace ktm {

class TSession;
class TSearchForm;
class Tsearchresform;

class TSearchCommands : public QObject
{
    Q_OBJECT
public:
    TSearchCommands(TSession &session, TSearchForm &form, Tsearchresform &results, QWidget *dialogParent);

    QList<QAction *> menuActions() const { return {m_search, m_findNext, m_showResults}; }

    void SearchItemClick();
    void FindNextClick();
    // The first hit of `pattern` from `start` on, wrapping once; -1 when there is none, -2 when the
    // search was cancelled (files of 64 MiB and more are searched in pieces with a progress box).
    int64_t findWrapping(const QByteArray &pattern, int64_t start);

signals:
    void hitFound(qint64 offset);

private:
    void search(const QByteArray &pattern, int64_t start);
    void updateEnabled();

    TSession &m_session;
    TSearchForm &m_form;
    Tsearchresform &m_results;
    QWidget *m_dialogParent;
    QAction *m_search, *m_findNext, *m_showResults;
    QByteArray m_lastPattern;
    int64_t m_lastHit = -1;
};

} // namespace ktm
