// TdlgEditCustomTranslation: edits the custom translation's two tables in a hex view, loads and saves
// them as a translation file, and builds one table as the inverse of the other.
#pragma once

#include "model/char_translation.h"

#include <QDialog>

class QLabel;
class QTabBar;

namespace ktm {

class THexEditor;

class TdlgEditCustomTranslation : public QDialog
{
    Q_OBJECT
public:
    explicit TdlgEditCustomTranslation(const TCustomTranslation &tables, QWidget *parent = nullptr);
    static bool run(QWidget *parent, TCustomTranslation &tables);
    const TCustomTranslation &tables() const { return m_tables; }
    THexEditor *view() const { return m_view; }
    int currentTable() const { return m_current; }
    void switchTable(int index);
    bool loadFile(const QString &fileName);
    bool saveFile(const QString &fileName, QString *why = nullptr);
    // Builds the other table as the inverse of the current one; the error text when it cannot.
    QString autoCreate();

protected:
    void done(int result) override;

private:
    std::array<uint16_t, 256> &table(int index) { return index == 0 ? m_tables.FromAnsi : m_tables.ToAnsi; }
    void storeView();
    void showTable();
    void updatePos();

    TCustomTranslation m_tables;
    int m_current = 0;
    THexEditor *m_view;
    QTabBar *m_tabs;
    QLabel *m_pos;
};

} // namespace ktm
