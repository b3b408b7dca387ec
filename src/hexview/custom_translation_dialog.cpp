// TdlgEditCustomTranslation: the custom translation's tables.
#include "custom_translation_dialog.h"

#include "dialog_placement.h"
#include "hex_editor.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace ktm {

// Edits a copy of two 256-entry, 16-bit translation tables in a fixed-size hex view, one table at
// a time, chosen with a tab bar. The view holds the current table as 512 bytes, low byte first for
// each entry. storeView copies the view back into the table and showTable does the reverse. Every
// step that leaves the view or reads the tables therefore stores first: switching tabs, saving,
// auto-creating and closing. run hands the edited copy back only when the dialog is accepted.
TdlgEditCustomTranslation::TdlgEditCustomTranslation(const TCustomTranslation &tables, QWidget *parent)
    : QDialog(parent), m_tables(tables)
{
    setObjectName(QStringLiteral("dlgEditCustomTranslation"));
    setWindowTitle(QStringLiteral("Edit Custom Character Translation"));
    auto *layout = new QVBoxLayout(this);
    auto *tools = new QToolBar(this);
    QAction *load = tools->addAction(QStringLiteral("Load translation table"));
    load->setObjectName(QStringLiteral("tbLoad"));
    QAction *save = tools->addAction(QStringLiteral("Save translation table"));
    save->setObjectName(QStringLiteral("tbSave"));
    QAction *autoCreateAction = tools->addAction(QStringLiteral("Autocreate other table"));
    autoCreateAction->setObjectName(QStringLiteral("tbAutoCreate"));
    m_pos = new QLabel(this);
    m_pos->setObjectName(QStringLiteral("pnPos"));
    tools->addWidget(m_pos);
    layout->addWidget(tools);

    m_view = new THexEditor(this);
    m_view->setObjectName(QStringLiteral("HexEditor"));
    THexProperties p = m_view->properties();
    p.BytesPerRow = 16;
    p.AutoBytesPerRow = false;
    p.BytesPerColumn = 1;
    p.OffsetFormat = QStringLiteral("2!10:|");
    p.InsertMode = false;
    p.AllowInsertMode = false;
    // Fixed size with insert mode off keeps the view at exactly 512 bytes, two for each of the 256
    // entries.
    p.FixedFileSize = true;
    p.MaxUndo = 0;
    p.FontPixels = 11;
    p.FontColor = 0xFFFFFF;
    p.Background = 0x000000;
    p.ActiveFieldBack = 0x000000;
    p.EvenColumn = p.OddColumn = 0xFFFFFF;
    m_view->setProperties(p);
    m_view->setMinimumSize(520, 300);
    layout->addWidget(m_view, 1);
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("TabSet1"));
    m_tabs->addTab(QStringLiteral("From Windows Codepage"));
    m_tabs->addTab(QStringLiteral("To Windows Codepage"));
    layout->addWidget(m_tabs);
    layout->addLayout(okCancelRow(this));
    // Changing tabs goes through switchTable, which stores the outgoing table before the other one
    // is shown.
    connect(m_tabs, &QTabBar::currentChanged, this, &TdlgEditCustomTranslation::switchTable);
    connect(m_view, &THexEditor::stateChanged, this, &TdlgEditCustomTranslation::updatePos);
    connect(m_view, &THexEditor::dataChanged, this, &TdlgEditCustomTranslation::updatePos);
    connect(load, &QAction::triggered, this, [this] {
        const QString name = QFileDialog::getOpenFileName(this, QStringLiteral("Open Translation Table"), QString(),
                                                          QStringLiteral("All Files (*)"), nullptr,
                                                          QFileDialog::DontUseNativeDialog);
        // An empty name means the file dialog was cancelled, so nothing is loaded and no error is
        // shown.
        if (!name.isEmpty() && !loadFile(name))
            QMessageBox::critical(this, windowTitle(), QStringLiteral("Cannot read %1.").arg(name));
    });
    connect(save, &QAction::triggered, this, [this] {
        storeView();
        const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Save Translation Table"), QString(),
                                                          QStringLiteral("All Files (*)"), nullptr,
                                                          QFileDialog::DontUseNativeDialog);
        QString why;
        // why is filled by the save call and is shown only when saving fails.
        if (!name.isEmpty() && !saveFile(name, &why))
            QMessageBox::critical(this, windowTitle(), why);
    });
    connect(autoCreateAction, &QAction::triggered, this, [this] {
        const QString error = autoCreate();
        if (!error.isEmpty()) QMessageBox::critical(this, windowTitle(), error);
    });
    showTable();
    centerOnMainWindow(this);
}

void TdlgEditCustomTranslation::storeView()
{
    // Entries are bytes: the high byte of each 16-bit entry is kept as typed, so values above 0xFF
    // reach the table only from the view; the file and auto-create use the low 8 bits.
    std::array<uint16_t, 256> &t = table(m_current);
    // For example, view bytes 41 01 at offsets 2i and 2i+1 become entry 0x0141.
    for (int i = 0; i < 256; ++i) t[size_t(i)] = uint16_t(m_view->byteAt(2 * i) | (m_view->byteAt(2 * i + 1) << 8));
}

void TdlgEditCustomTranslation::showTable()
{
    const std::array<uint16_t, 256> &t = table(m_current);
    QByteArray bytes(512, 0);
    for (int i = 0; i < 256; ++i) {
        bytes[2 * i] = char(t[size_t(i)] & 0xFF);
        bytes[2 * i + 1] = char(t[size_t(i)] >> 8);
    }
    // The caret offset and field are read before loadFromBuffer and restored afterwards, clamped
    // to 511. This keeps the caret on the same entry when tables switch.
    const int64_t cursor = m_view->GetCursorPos();
    const bool chars = m_view->InCharField();
    m_view->loadFromBuffer(bytes.constData(), bytes.size());
    // Entries that differ from the identity mapping (entry i holding i) are marked changed over
    // both of their bytes.
    for (int i = 0; i < 256; ++i)
        if (t[size_t(i)] != i) m_view->data().setChanged(2 * i, 2);
    m_view->setCursorPos(std::min<int64_t>(cursor, 511), chars);
    updatePos();
}

void TdlgEditCustomTranslation::switchTable(int index)
{
    // Nothing happens for the current tab or for any index other than 0 or 1, so there is no store
    // or redraw when nothing changes.
    if (index == m_current || index < 0 || index > 1) return;
    storeView();
    m_current = index;
    // When switchTable is called directly this moves the tab bar to match. When the call comes
    // from the tab bar the indices already agree.
    if (m_tabs->currentIndex() != index) m_tabs->setCurrentIndex(index);
    showTable();
}

void TdlgEditCustomTranslation::updatePos()
{
    const int64_t pos = m_view->GetCursorPos();
    // For example, the caret at 0x1A over byte 7 shows "1A:07".
    m_pos->setText(QStringLiteral("%1:%2").arg(pos, 2, 16, QChar(u'0')).arg(m_view->byteAt(pos), 2, 16, QChar(u'0')).toUpper());
}

bool TdlgEditCustomTranslation::loadFile(const QString &fileName)
{
    // The view is redrawn only when loading succeeds.
    if (!m_tables.load(fileName)) return false;
    showTable();
    return true;
}

bool TdlgEditCustomTranslation::saveFile(const QString &fileName, QString *why)
{
    storeView();
    return m_tables.save(fileName, why);
}

QString TdlgEditCustomTranslation::autoCreate()
{
    storeView();
    std::array<bool, 256> duplicates{};
    // The current table is the source and the other table the target; an empty result means
    // success, and this returns an empty string.
    const auto error = TCustomTranslation::autoCreate(table(m_current), table(1 - m_current), &duplicates);
    if (!error) return {};
    // On failure, the entries flagged as duplicates are marked changed in the current view and the
    // view is repainted.
    for (int i = 0; i < 256; ++i)
        if (duplicates[size_t(i)]) m_view->data().setChanged(2 * i, 2);
    m_view->viewport()->update();
    return *error;
}

void TdlgEditCustomTranslation::done(int result)
{
    // The view is stored for every result, Cancel included; run still discards the copy unless the
    // dialog is accepted.
    storeView();
    QDialog::done(result);
}

bool TdlgEditCustomTranslation::run(QWidget *parent, TCustomTranslation &tables)
{
    TdlgEditCustomTranslation dlg(tables, parent);
    if (dlg.exec() != QDialog::Accepted) return false;
    tables = dlg.tables();
    return true;
}

} // namespace ktm
