// The main window's game-text controls and commands: the table names, the string field `DataEdit`
// with its read/write buttons and length labels, the "Таблицы" menu (character and tile tables), the
// string and script commands of the "Карта тайлов" menu, per-character counting and the table help.
#pragma once

#include <QList>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace ktm {

class TSession;
class Tcrtransform;

class TTextPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TTextPanel(TSession &session, QWidget *parent = nullptr);

    // The items of the "Таблицы" menu (nullptr marks a separator).
    QList<QAction *> tableMenuActions() const;
    // The string and script items of the "Карта тайлов" menu.
    QList<QAction *> mapMenuActions() const;
    QAction *perCharacterAction() const { return m_lCnt; }
    QAction *helpAction() const { return m_help; }

    QLineEdit *dataEdit() const { return m_dataEdit; }
    Tcrtransform *positionDialog() const { return m_dialog; }
    // The position dialog of "Извлечь текст..." and "Заменить текст...".
    void setPositionDialog(Tcrtransform *dialog) { m_dialog = dialog; }

    // Commands.
    void CreateTableTemplateClick();
    void OpenThingyTableClick();
    void ReloadThingyTableClick();
    void OpenTileTableClick();
    void ReloadTileTableClick();
    void CloseTileTableClick();
    void GetBtnClick();
    void PasteBtnClick();
    void LCntClick();
    void ShowTableHelpClick();
    void ExtractTextClick();
    void ReplaceTextClick();

signals:
    // A table's position line: the tile viewer scrolls there.
    void sheetPositionRequested(qint64 position);
    // A character table was opened: the search dialog's table search can be used.
    void charTableOpened();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void prepared();
    void updateLength();
    // The label beside the field: the address Enter (or "Вставить") writes the field's text to.
    void updateWriteAddress();
    // Tells the user which lines of the table just read were skipped for their length.
    void reportSkippedLines();
    void SpinEdit1Change(int value);
    // Bank := the byte of the document under the active map's cursor (through the tile table).
    void bankFromCursorByte();

    TSession &m_session;
    QLabel *m_tableName, *m_tileTableName, *m_length, *m_maxLength, *m_writeAt;
    QLineEdit *m_dataEdit;
    QPushButton *m_get, *m_paste;
    QSpinBox *m_spin;
    QAction *m_template, *m_openTable, *m_reloadTable, *m_openTiles, *m_reloadTiles, *m_closeTiles;
    QAction *m_extractString, *m_pasteString, *m_extractText, *m_replaceText, *m_lCnt, *m_help;
    Tcrtransform *m_dialog = nullptr;
};

// "Длина: 5 = h0005"-style: n in decimal, then "h0" and n in upper-case hex of at least 3 digits.
QString lengthLabelText(const QString &caption, int n);

} // namespace ktm
