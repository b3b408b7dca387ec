// TdlgOptions: the hex editor's options dialog.
#include "options_dialog.h"

#include "dialog_placement.h"
#include "hex_editor.h"

#include <QComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <functional>

namespace ktm {

namespace {

// The standard colours offered by the colour boxes.
const std::pair<const char *, uint32_t> kColors[] = {
    {"Black", 0x000000},  {"Maroon", 0x800000}, {"Green", 0x008000},   {"Olive", 0x808000},
    {"Navy", 0x000080},   {"Purple", 0x800080}, {"Teal", 0x008080},    {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0xFF0000},    {"Lime", 0x00FF00},    {"Yellow", 0xFFFF00},
    {"Blue", 0x0000FF},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0x00FFFF},   {"White", 0xFFFFFF},
    {"Money Green", 0xC0DCC0}, {"Cream", 0xFFFBF0}, {"Button Face", 0xF0F0F0}, {"Light Yellow", 0xFFFFA8},
};

// Colour item -> the property its "&Text:" and "&Back:" boxes set (nullptr: that box is disabled).
struct ColorItem {
    const char *name;
    // A null member means the item has no text colour; only "Active Field Background" has one, and
    // its Text box is disabled.
    uint32_t THexProperties::*text;
    uint32_t THexProperties::*back;
};
// The entries' order matches m_items' indices, which colorItemChanged and colorPicked use to index
// here. Several items share Background, so picking a back colour for one changes all of them.
const ColorItem kItems[] = {
    {"Offset", &THexProperties::OffsetText, &THexProperties::OffsetBack},
    {"Current Offset", &THexProperties::CurrentOffsetText, &THexProperties::CurrentOffsetBack},
    {"Characters", &THexProperties::FontColor, &THexProperties::Background},
    {"Even Column", &THexProperties::EvenColumn, &THexProperties::Background},
    {"Odd Column", &THexProperties::OddColumn, &THexProperties::Background},
    {"Modified", &THexProperties::ChangedText, &THexProperties::ChangedBack},
    {"Grid", &THexProperties::GridColor, &THexProperties::Background},
    {"Active Field Background", nullptr, &THexProperties::ActiveFieldBack},
};

// Only YesNo rows get a combo box in fillRows; Text, Char and Number rows are all edited as table
// text and differ only in their setters.
enum class Kind { YesNo, Text, Char, Number };
struct Row {
    const char *name;
    Kind kind;
    std::function<QString(const THexProperties &)> get;
    std::function<void(THexProperties &, const QString &)> set; // throws QString on a bad number
};

// The setter stores true only for exactly "Yes"; any other text stores false.
Row yesNo(const char *name, bool THexProperties::*m)
{
    return {name, Kind::YesNo, [m](const THexProperties &p) { return p.*m ? QStringLiteral("Yes") : QStringLiteral("No"); },
            [m](THexProperties &p, const QString &v) { p.*m = v == QLatin1String("Yes"); }};
}

// A row's index here is also its row in m_list and the index setRowValue takes; the list is built
// once, on first use.
const std::vector<Row> &rows()
{
    static const std::vector<Row> list = {
        yesNo("Fixed file size", &THexProperties::FixedFileSize),
        yesNo("Swap halfbytes (nibbles)", &THexProperties::SwapNibbles),
        yesNo("Show grid", &THexProperties::ShowGrid),
        yesNo("OLE drag and drop", &THexProperties::OleDragDrop),
        yesNo("Create backups", &THexProperties::CreateBackup),
        {"Backup file extension", Kind::Text, [](const THexProperties &p) { return p.BackupExtension; },
         [](THexProperties &p, const QString &v) { p.BackupExtension = v.left(32); }},
        yesNo("Clipboard text data has Hex format", &THexProperties::ClipboardAsHex),
        yesNo("Preserve clipboard contents on close", &THexProperties::KeepClipboard),
        yesNo("Support foreign clipboard formats", &THexProperties::ForeignClipboard),
        yesNo("Use mouse wheel for zooming", &THexProperties::WheelZoom),
        {"Substitute whiteSpaces by", Kind::Char, [](const THexProperties &p) { return QString(p.MaskChar); },
         [](THexProperties &p, const QString &v) {
             // An empty entry keeps the current mask character, and only the first character of
             // longer text is used.
             if (!v.isEmpty()) p.MaskChar = v.at(0);
         }},
        {"Max. size of Undo buffer (Byte)", Kind::Number, [](const THexProperties &p) { return QString::number(p.MaxUndo); },
         [](THexProperties &p, const QString &v) {
             bool ok = false;
             // Prepending "0" makes an empty entry read as 0. "-5" becomes "0-5", which does not
             // parse, so negative numbers are refused as well.
             const qlonglong n = (QStringLiteral("0") + v.trimmed()).toLongLong(&ok);
             if (!ok || n < 0) throw QStringLiteral("'%1' is not a valid integer value.").arg(v);
             p.MaxUndo = n;
         }},
        yesNo("Hex numbers in lower case", &THexProperties::HexLowerCase),
        yesNo("Gutter has 3D border", &THexProperties::Gutter3D),
        yesNo("Show ruler", &THexProperties::ShowRuler),
        yesNo("Automatic row size", &THexProperties::AutoBytesPerRow),
    };
    return list;
}

} // namespace

// The preview gets the caller's text, then the 256 byte values 0 to 255, and the bookmark text
// "4:2:0", which is bookmark 4 at position 2 in the hex column. That gives the colour items
// something to show.
TdlgOptions::TdlgOptions(const QString &properties, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgOptions"));
    setWindowTitle(QStringLiteral("Editor Options"));
    auto *root = new QVBoxLayout(this);
    m_preview = new THexEditor(this);
    m_preview->setObjectName(QStringLiteral("Hexer"));
    m_preview->setPropertiesAsString(properties);
    QByteArray bytes(256, 0);
    for (int i = 0; i < 256; ++i) bytes[i] = char(i);
    m_preview->loadFromBuffer(bytes.constData(), bytes.size());
    m_preview->setCursorPos(0);
    m_preview->setBookMarksAsString(QStringLiteral("4:2:0"));
    m_preview->data().setChanged(1, 1);
    m_preview->setReadOnlyView(true);
    // Every edit in this dialog follows this pattern: copy the properties, change the copy, and
    // set it back whole. The four settings forced here are the ones result() leaves out.
    THexProperties p = m_preview->properties();
    p.AllowInsertMode = false;
    p.InsertMode = false;
    p.ReadOnlyView = true;
    m_preview->setProperties(p);
    m_preview->setMinimumHeight(160);
    root->addWidget(m_preview, 1);

    auto *middle = new QHBoxLayout;
    auto *colors = new QGroupBox(QStringLiteral("&Colors:"), this);
    auto *cGrid = new QGridLayout(colors);
    m_items = new QComboBox(colors);
    m_items->setObjectName(QStringLiteral("cbColors"));
    for (const ColorItem &item : kItems) m_items->addItem(QString::fromLatin1(item.name));
    m_items->setCurrentIndex(-1);
    cGrid->addWidget(m_items, 0, 0, 1, 2);
    m_text = makeColorBox(QStringLiteral("cbText"));
    m_back = makeColorBox(QStringLiteral("cbBack"));
    cGrid->addWidget(new QLabel(QStringLiteral("&Text:"), colors), 1, 0);
    cGrid->addWidget(m_text, 1, 1);
    cGrid->addWidget(new QLabel(QStringLiteral("&Back:"), colors), 2, 0);
    cGrid->addWidget(m_back, 2, 1);
    auto *font = new QPushButton(QStringLiteral("&Font..."), colors);
    font->setObjectName(QStringLiteral("btnFont"));
    cGrid->addWidget(font, 3, 0, 1, 2);
    middle->addWidget(colors);
    auto *props = new QGroupBox(QStringLiteral("&Properties:"), this);
    auto *pLayout = new QVBoxLayout(props);
    m_list = new QTableWidget(int(rows().size()), 2, props);
    m_list->setObjectName(QStringLiteral("vleProperties"));
    m_list->setHorizontalHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setStretchLastSection(true);
    pLayout->addWidget(m_list);
    middle->addWidget(props, 1);
    root->addLayout(middle);
    root->addLayout(okCancelRow(this));
    fillRows();

    connect(m_items, &QComboBox::currentIndexChanged, this, &TdlgOptions::colorItemChanged);
    connect(m_text, &QComboBox::activated, this, [this] { colorPicked(true); });
    connect(m_back, &QComboBox::activated, this, [this] { colorPicked(false); });
    // fillRows replaces items, which also fires itemChanged; m_filling ignores those, and only the
    // value column counts.
    connect(m_list, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (m_filling || item->column() != 1) return;
        setRowValue(item->row(), item->text());
    });
    // The properties are saved first. Each font highlighted in the font dialog is applied to the
    // preview right away, and anything but OK puts back the saved copy.
    connect(font, &QPushButton::clicked, this, [this] {
        const THexProperties before = m_preview->properties();
        QFontDialog dlg(m_preview->editorFont(), this);
        dlg.setOptions(QFontDialog::MonospacedFonts | QFontDialog::DontUseNativeDialog);
        connect(&dlg, &QFontDialog::currentFontChanged, this, [this](const QFont &f) {
            THexProperties p = m_preview->properties();
            p.FontName = f.family();
            if (f.pixelSize() > 0) p.FontPixels = f.pixelSize();
            else if (f.pointSize() > 0) p.FontPixels = f.pointSize() * 96 / 72;
            m_preview->setProperties(p);
        });
        if (dlg.exec() != QDialog::Accepted) m_preview->setProperties(before);
    });
    m_text->setEnabled(false);
    m_back->setEnabled(false);
    resize(760, 520);
    centerOnMainWindow(this);
}

// Each standard colour gets a swatch and its 0xRRGGBB value as item data, which colorItemChanged
// looks up with findData. The alpha byte is set to make the swatch opaque.
QComboBox *TdlgOptions::makeColorBox(const QString &name)
{
    auto *box = new QComboBox(this);
    box->setObjectName(name);
    for (const auto &[label, rgb] : kColors) {
        QPixmap swatch(12, 12);
        swatch.fill(QColor(QRgb(0xFF000000u | rgb)));
        box->addItem(QIcon(swatch), QString::fromLatin1(label), uint(rgb));
    }
    return box;
}

// Rebuilds both columns from the preview's stored properties, so after each change the table shows
// what was actually kept, such as a backup extension cut to 32 characters. Each row's Yes/No box
// is created once and reused, while text cells get a new item each time.
void TdlgOptions::fillRows()
{
    m_filling = true;
    const THexProperties &p = m_preview->properties();
    for (int r = 0; r < int(rows().size()); ++r) {
        const Row &row = rows()[size_t(r)];
        auto *name = new QTableWidgetItem(QString::fromLatin1(row.name));
        name->setFlags(Qt::ItemIsEnabled);
        m_list->setItem(r, 0, name);
        if (row.kind == Kind::YesNo) {
            auto *box = qobject_cast<QComboBox *>(m_list->cellWidget(r, 1));
            if (!box) {
                box = new QComboBox(m_list);
                box->addItems({QStringLiteral("No"), QStringLiteral("Yes")});
                box->setObjectName(QStringLiteral("row%1").arg(r));
                m_list->setCellWidget(r, 1, box);
                // activated fires only on a user's choice, not on setCurrentText, so refilling
                // does not call setRowValue again.
                connect(box, &QComboBox::activated, this, [this, r, box] { setRowValue(r, box->currentText()); });
            }
            box->setCurrentText(row.get(p));
        } else {
            auto *value = new QTableWidgetItem(row.get(p));
            m_list->setItem(r, 1, value);
        }
    }
    m_filling = false;
}

// Applies the value to a copy of the properties. A thrown message is shown and the table is
// refilled, which puts the stored value back. It returns false for a row outside the list or a
// value that is refused.
bool TdlgOptions::setRowValue(int r, const QString &value)
{
    if (r < 0 || r >= int(rows().size())) return false;
    THexProperties p = m_preview->properties();
    try {
        rows()[size_t(r)].set(p, value);
    } catch (const QString &error) {
        QMessageBox::critical(this, windowTitle(), error);
        fillRows();
        return false;
    }
    m_preview->setProperties(p);
    // The refill also shows the value as stored, for example a trimmed or shortened entry.
    fillRows();
    return true;
}

// The Text box is enabled only when the item has a text member. Each box is set to the item's
// current colour.
void TdlgOptions::colorItemChanged()
{
    const int i = m_items->currentIndex();
    if (i < 0) return;
    const ColorItem &item = kItems[i];
    const THexProperties &p = m_preview->properties();
    m_text->setEnabled(item.text != nullptr);
    m_back->setEnabled(true);
    auto show = [](QComboBox *box, uint32_t rgb) {
        int at = box->findData(uint(rgb));
        // A colour not in the list is added as "$RRGGBB", for example GridColor 0xD4D0C8 becomes
        // "$D4D0C8", so a later findData finds it instead of adding it twice.
        if (at < 0) {
            QPixmap swatch(12, 12);
            swatch.fill(QColor(QRgb(0xFF000000u | rgb)));
            box->addItem(QIcon(swatch), QStringLiteral("$%1").arg(rgb, 6, 16, QChar(u'0')).toUpper(), uint(rgb));
            at = box->count() - 1;
        }
        box->setCurrentIndex(at);
    };
    if (item.text) show(m_text, p.*item.text);
    show(m_back, p.*item.back);
}

// Stores the chosen box's colour data in the selected item's member and applies it to the preview.
void TdlgOptions::colorPicked(bool text)
{
    const int i = m_items->currentIndex();
    if (i < 0) return;
    const ColorItem &item = kItems[i];
    THexProperties p = m_preview->properties();
    QComboBox *box = text ? m_text : m_back;
    uint32_t THexProperties::*member = text ? item.text : item.back;
    // An item with no text colour ignores the Text box.
    if (!member) return;
    p.*member = box->currentData().toUInt();
    m_preview->setProperties(p);
}

// The four settings left out are the ones the constructor forces for the preview, so the forced
// values are never returned.
QString TdlgOptions::result() const
{
    return m_preview->properties().toText(
        {QStringLiteral("ReadOnlyView"), QStringLiteral("AllowInsertMode"), QStringLiteral("CaretKind"), QStringLiteral("InsertMode")});
}

// The caller's text is changed only when the dialog is confirmed.
bool TdlgOptions::run(QWidget *parent, QString &properties)
{
    TdlgOptions dlg(properties, parent);
    if (dlg.exec() != QDialog::Accepted) return false;
    properties = dlg.result();
    return true;
}

} // namespace ktm
