// The hex window's find and replace requests, which its dialogs fill, and the test that tells hex text
// from plain text.
#pragma once

#include <QByteArray>
#include <QString>

namespace ktm {

struct TFindRec {
    QString StrText;     // as typed
    QByteArray StrData;  // the bytes to find (hex requests), or the text as UTF-8 (text requests)
    bool BoolIgnoreCase = false;
    bool BoolFindText = false;
};

struct TReplaceRec {
    QString StrTextToFind;
    QString StrTextToReplace;
    QByteArray StrDataToFind;
    QByteArray StrDataToReplace;
    bool BoolIgnoreCase = false;
    bool BoolFindText = false;
    bool BoolReplaceText = false;
    bool BoolReplaceAll = false;
};

// With blanks trimmed, not empty and nothing but blanks and hex digits.
inline bool looksLikeHex(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    for (QChar c : t) {
        const char16_t u = c.unicode();
        if (!(u == ' ' || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F'))) return false;
    }
    return true;
}

} // namespace ktm
