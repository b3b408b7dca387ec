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
// The text of a file that may begin with a UTF-8 byte-order mark: with the mark it is read as UTF-8
// (`utf8` set), otherwise in the code page.
QString decodeTextFile(const QByteArray &bytes, const QString &codePage, bool *utf8 = nullptr);
// The text of a table file: UTF-8 when it begins with the byte-order mark, or when it is valid UTF-8
// and has bytes above 0x7F (`utf8` set); otherwise in the code page.
QString decodeTableFile(const QByteArray &bytes, const QString &codePage, bool *utf8 = nullptr);
// Encodes in the code page (or as UTF-8 with its byte-order mark when `utf8`), refusing characters the
// code page cannot hold: returns false with `badIndex` at the first such character of `text`.
// Reads a text file (a regular file of at most 256 MiB) through decodeTextFile. Throws KtmError
// naming the file when it cannot be read.
QString readTextFile(const QString &path, const QString &codePage, bool *utf8 = nullptr);
// Reads a table file the same way, through decodeTableFile.
QString readTableFile(const QString &path, const QString &codePage, bool *utf8 = nullptr);
// Replaces the file with `bytes` only once they are completely written. Throws KtmError.
void writeBytesFile(const QString &path, const QByteArray &bytes);
bool encodeTextChecked(const QString &text, const QString &codePage, bool utf8, QByteArray &out,
                       qsizetype *badIndex = nullptr);
QString decodeText(const QByteArray &bytes, const QString &codePage);
// Writes the lines, each ended with CR LF, replacing the file only once it is completely written.
// Returns false (nothing written) when a character does not fit the code page, naming it in `error`.
bool writeTextLines(const QString &path, const QString &codePage, const QStringList &lines,
                    QString *error = nullptr);

} // namespace ktm
