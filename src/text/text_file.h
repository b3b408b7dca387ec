// Plain text files in the configured code page: CR LF line ends on writing, a lone LF accepted.
#pragma once

#include <QString>
#include <QStringList>

namespace ktm {

// The default code page of text files (tables, extracted text, search results, bookmarks).
inline QString defaultCodePage()
{
    return QStringLiteral("windows-1251");
}

// True when `codePage` names an encoding this machine can convert.
bool isValidCodePage(const QString &codePage);

// Reads the lines of a text file. Returns false (with `error` set) when it cannot be read.
bool readTextLines(const QString &path, const QString &codePage, QStringList &lines, QString *error = nullptr);
// Decodes bytes in the code page and splits them into lines (CR LF or LF).
QStringList decodeTextLines(const QByteArray &bytes, const QString &codePage);
QByteArray encodeText(const QString &text, const QString &codePage);
QString decodeText(const QByteArray &bytes, const QString &codePage);
// Writes the lines, each ended with CR LF, replacing the file only once it is completely written.
bool writeTextLines(const QString &path, const QString &codePage, const QStringList &lines,
                    QString *error = nullptr);

} // namespace ktm
