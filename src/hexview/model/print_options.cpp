// The hex editor's print options and page header codes.
#include "print_options.h"

#include <QFileInfo>
#include <QStringList>

namespace ktm {

// One pass replaces each "%" code, and substituted values are not scanned again. A trailing "%"
// and unknown codes such as "%x" stay as written. The result is then split at "|" into exactly
// three parts, and a "|" coming from a substituted value splits too.
QStringList expandPageText(const QString &text, const QString &fileName, int page, int pages, const QString &firstOffset,
                           const QString &lastOffset, const QString &date, const QString &time)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'%' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const QChar code = text.at(++i);
        switch (code.unicode()) {
        case 'F': out += fileName; break;
        case 'f': out += QFileInfo(fileName).fileName(); break;
        case 'p': out += QString::number(page); break;
        case 'P': out += QString::number(pages); break;
        case 'd': out += date; break;
        case 't': out += time; break;
        case '<': out += firstOffset; break;
        case '>': out += lastOffset; break;
        case '%': out += u'%'; break;
        default: out += u'%'; out += code; break;
        }
    }
    QStringList parts = out.split(u'|');
    while (parts.size() < 3) parts << QString();
    // Any extra "|" pieces are joined back into the right part.
    if (parts.size() > 3) parts = QStringList{parts[0], parts[1], parts.mid(2).join(u'|')};
    return parts;
}

} // namespace ktm
