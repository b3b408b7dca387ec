// TdlgOptions: the hex editor's options on a preview editor: colours, font and the property list.
#pragma once

#include "model/hex_properties.h"

#include <QDialog>

class QComboBox;
class QTableWidget;

namespace ktm {

class THexEditor;

class TdlgOptions : public QDialog
{
    Q_OBJECT
public:
    explicit TdlgOptions(const QString &properties, QWidget *parent = nullptr);
    // Shows the dialog on the editor's properties text; true and the edited text when confirmed.
    static bool run(QWidget *parent, QString &properties);
    // The preview's properties text without the settings the hex window keeps for itself.
    QString result() const;
    THexEditor *preview() const { return m_preview; }
    // Sets a property row's value as typed or picked (Enter in the list).
    bool setRowValue(int row, const QString &value);

private:
    void colorItemChanged();
    void colorPicked(bool text);
    void fillRows();
    QComboBox *makeColorBox(const QString &name);

    THexEditor *m_preview;
    QComboBox *m_items;
    QComboBox *m_text;
    QComboBox *m_back;
    QTableWidget *m_list;
    bool m_filling = false;
};

} // namespace ktm
