// The hex editor's settings text and bookmarks text.
#include "hex_properties.h"

#include <algorithm>
#include <functional>

namespace ktm {

namespace {

// A settings entry: the name as written in the text, a formatter, and a parser that returns false
// and leaves the member unchanged when it rejects the text.
struct Field {
    const char *name;
    std::function<QString(const THexProperties &)> get;
    std::function<bool(THexProperties &, const QString &)> set;
};

// Trims the text and accepts only an integer within [lo, hi] inclusive; out is untouched on
// failure. " 16 " with 1..255 gives 16, and "300" is rejected.
bool readInt(const QString &text, int64_t lo, int64_t hi, int64_t &out)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || v < lo || v > hi) return false;
    out = v;
    return true;
}

// The range is checked in 64 bits before the cast to the member's type, so the cast cannot wrap.
template <typename T> Field intField(const char *name, T THexProperties::*member, int64_t lo, int64_t hi)
{
    return {name, [member](const THexProperties &p) { return QString::number(p.*member); },
            [member, lo, hi](THexProperties &p, const QString &v) {
                int64_t n = 0;
                if (!readInt(v, lo, hi, n)) return false;
                p.*member = T(n);
                return true;
            }};
}

// Accepts 1, 0, true or false, in any letter case, and always writes back 1 or 0.
Field boolField(const char *name, bool THexProperties::*member)
{
    return {name, [member](const THexProperties &p) { return QString::number(p.*member ? 1 : 0); },
            [member](THexProperties &p, const QString &v) {
                const QString t = v.trimmed();
                if (t == u"1" || t.compare(u"true", Qt::CaseInsensitive) == 0) p.*member = true;
                else if (t == u"0" || t.compare(u"false", Qt::CaseInsensitive) == 0) p.*member = false;
                else return false;
                return true;
            }};
}

// Written as "$" followed by six upper-case hex digits: 0xFF8000 gives "$FF8000". Reading requires
// a "$" or "0x" prefix; bare hex is rejected. The value must not exceed 0xFFFFFF, with at most 8
// digits after the prefix, so "$00FF8000" is accepted.
Field colorField(const char *name, uint32_t THexProperties::*member)
{
    return {name,
            [member](const THexProperties &p) { return QStringLiteral("$%1").arg(p.*member, 6, 16, QChar(u'0')).toUpper(); },
            [member](THexProperties &p, const QString &v) {
                QString t = v.trimmed();
                if (t.startsWith(u'$')) t = t.mid(1);
                else if (t.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) t = t.mid(2);
                else return false;
                bool ok = false;
                const uint v2 = t.toUInt(&ok, 16);
                if (!ok || v2 > 0xFFFFFF || t.size() > 8) return false;
                p.*member = v2;
                return true;
            }};
}

// The length is counted in UTF-16 units. The value is not trimmed, so spaces after '=' are kept.
Field textField(const char *name, QString THexProperties::*member, int maxLen)
{
    return {name, [member](const THexProperties &p) { return p.*member; },
            [member, maxLen](THexProperties &p, const QString &v) {
                if (v.size() > maxLen) return false;
                p.*member = v;
                return true;
            }};
}

// Built once, on the first call. Its order is the line order toLines writes.
const std::vector<Field> &fields()
{
    static const std::vector<Field> list = {
        intField("BytesPerRow", &THexProperties::BytesPerRow, 1, 255),
        boolField("AutoBytesPerRow", &THexProperties::AutoBytesPerRow),
        intField("BytesPerColumn", &THexProperties::BytesPerColumn, 1, 255),
        intField("BytesPerUnit", &THexProperties::BytesPerUnit, 1, 8),
        intField("BytesPerBlock", &THexProperties::BytesPerBlock, -1, 255),
        textField("OffsetFormat", &THexProperties::OffsetFormat, 100),
        intField("Translation", &THexProperties::Translation, 0, 5),
        boolField("UnicodeChars", &THexProperties::UnicodeChars),
        boolField("UnicodeBigEndian", &THexProperties::UnicodeBigEndian),
        boolField("ReadOnlyView", &THexProperties::ReadOnlyView),
        boolField("AllowInsertMode", &THexProperties::AllowInsertMode),
        boolField("InsertMode", &THexProperties::InsertMode),
        intField("CaretKind", &THexProperties::CaretKind, 0, 3),
        boolField("FixedFileSize", &THexProperties::FixedFileSize),
        boolField("SwapNibbles", &THexProperties::SwapNibbles),
        boolField("OleDragDrop", &THexProperties::OleDragDrop),
        boolField("CreateBackup", &THexProperties::CreateBackup),
        textField("BackupExtension", &THexProperties::BackupExtension, 32),
        boolField("ClipboardAsHex", &THexProperties::ClipboardAsHex),
        boolField("KeepClipboard", &THexProperties::KeepClipboard),
        boolField("ForeignClipboard", &THexProperties::ForeignClipboard),
        boolField("WheelZoom", &THexProperties::WheelZoom),
        {"MaskChar", [](const THexProperties &p) { return QString::number(p.MaskChar.unicode()); },
         [](THexProperties &p, const QString &v) {
             // Stored as a code number from 32 to 0xFFFD inclusive, which keeps out characters
             // below the space.
             int64_t n = 0;
             if (!readInt(v, 32, 0xFFFD, n)) return false;
             p.MaskChar = QChar(char16_t(n));
             return true;
         }},
        intField("MaxUndo", &THexProperties::MaxUndo, 0, int64_t(1) << 40),
        boolField("HexLowerCase", &THexProperties::HexLowerCase),
        boolField("ShowRuler", &THexProperties::ShowRuler),
        boolField("ShowGrid", &THexProperties::ShowGrid),
        boolField("DrawFocusFrame", &THexProperties::DrawFocusFrame),
        boolField("GreySelectionWithoutFocus", &THexProperties::GreySelectionWithoutFocus),
        boolField("Gutter3D", &THexProperties::Gutter3D),
        textField("FontName", &THexProperties::FontName, 100),
        intField("FontPixels", &THexProperties::FontPixels, 4, 96),
        colorField("FontColor", &THexProperties::FontColor),
        colorField("Background", &THexProperties::Background),
        colorField("ChangedText", &THexProperties::ChangedText),
        colorField("ChangedBack", &THexProperties::ChangedBack),
        colorField("CursorFrame", &THexProperties::CursorFrame),
        colorField("CursorFrameNoFocus", &THexProperties::CursorFrameNoFocus),
        colorField("OffsetText", &THexProperties::OffsetText),
        colorField("OffsetBack", &THexProperties::OffsetBack),
        colorField("CurrentOffsetText", &THexProperties::CurrentOffsetText),
        colorField("CurrentOffsetBack", &THexProperties::CurrentOffsetBack),
        colorField("OddColumn", &THexProperties::OddColumn),
        colorField("EvenColumn", &THexProperties::EvenColumn),
        colorField("GridColor", &THexProperties::GridColor),
        colorField("ActiveFieldBack", &THexProperties::ActiveFieldBack),
    };
    return list;
}

} // namespace

// Writes one "Name=value" line per field in table order. Names in except are matched regardless of
// case.
QStringList THexProperties::toLines(const QStringList &except) const
{
    QStringList lines;
    for (const Field &f : fields()) {
        const QString name = QString::fromLatin1(f.name);
        if (except.contains(name, Qt::CaseInsensitive)) continue;
        lines << name + u'=' + f.get(*this);
    }
    return lines;
}

// Lines with no '=' or starting with '=' are skipped, as are unknown names. The name is trimmed,
// and the value keeps its leading spaces but loses trailing carriage returns. A name given twice
// takes its later valid value. Only accepted values are counted; normalize runs even when none is.
int THexProperties::fromLines(const QStringList &lines)
{
    int applied = 0;
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) continue;
        const QString name = line.left(eq).trimmed();
        QString value = line.mid(eq + 1);
        while (value.endsWith(u'\r')) value.chop(1);
        for (const Field &f : fields())
            if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0) {
                if (f.set(*this, value)) ++applied;
                break;
            }
    }
    normalize();
    return applied;
}

// Applies the parsers' ranges to values set directly. A BytesPerBlock of 0, which the parser
// accepts, becomes -1. InsertMode is switched off after all lines are read, so the order of the
// two lines does not matter.
void THexProperties::normalize()
{
    BytesPerRow = std::clamp(BytesPerRow, 1, 255);
    BytesPerColumn = std::clamp(BytesPerColumn, 1, 255);
    BytesPerUnit = std::clamp(BytesPerUnit, 1, 8);
    BytesPerBlock = std::clamp(BytesPerBlock, -1, 255);
    if (BytesPerBlock == 0) BytesPerBlock = -1;
    Translation = std::clamp(Translation, 0, 5);
    FontPixels = std::clamp(FontPixels, 4, 96);
    if (!AllowInsertMode) InsertMode = false;
}

// Each set slot of the ten is written as "slot:position:field" and joined by ';'. Slot 2 at 4096
// in the character field gives "2:4096:1".
QString bookmarksToString(const THexBookmarks &marks)
{
    QStringList items;
    for (int i = 0; i < 10; ++i)
        if (marks[size_t(i)].set)
            items << QStringLiteral("%1:%2:%3").arg(i).arg(marks[size_t(i)].position).arg(marks[size_t(i)].inCharField ? 1 : 0);
    return items.join(u';');
}

// Text over 4096 characters gives all ten slots unset. A malformed item is skipped alone, and a
// slot given twice keeps its later item. Positions are clamped to maxPosition, which counts as 0
// when negative; a negative position is rejected.
THexBookmarks bookmarksFromString(const QString &text, int64_t maxPosition)
{
    THexBookmarks marks{};
    if (text.size() > 4096) return marks;
    for (const QString &item : text.split(u';', Qt::SkipEmptyParts)) {
        const QStringList parts = item.trimmed().split(u':');
        if (parts.size() != 3) continue;
        bool ok1 = false, ok2 = false, ok3 = false;
        const int n = parts[0].toInt(&ok1);
        const qlonglong pos = parts[1].toLongLong(&ok2);
        const int field = parts[2].toInt(&ok3);
        if (!ok1 || !ok2 || !ok3 || n < 0 || n > 9 || pos < 0 || (field != 0 && field != 1)) continue;
        marks[size_t(n)] = {true, std::clamp<int64_t>(pos, 0, std::max<int64_t>(maxPosition, 0)), field == 1};
    }
    return marks;
}

} // namespace ktm
