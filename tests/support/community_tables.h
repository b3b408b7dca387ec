// Character tables in the forms fan translators write them (UTF-8 without a byte-order mark), each
// with a stretch of game bytes and the dump those bytes extract to.
#pragma once

#include <QByteArray>

namespace ktm::test {

struct CommunityTable {
    const char *name;
    QByteArray table;
    QByteArray bytes;
    QByteArray dump; // UTF-8, without the byte-order mark the extraction writes first
};

// "#" comments and blank lines, a space at code 00, accented letters, "FE=\n" and a plain "/FF".
inline CommunityTable italianTable()
{
    return {"italian",
            "# Tabella dei caratteri\r\n# fatta a mano\r\n\r\n00= \r\n41=A\r\n42=B\r\n43=C\r\n61=a\r\n65=e\r\n"
            "E0=\xC3\xA0\r\nE8=\xC3\xA8\r\nFC=\xC3\xBC\r\n   \r\nFE=\\n\r\n/FF\r\n",
            QByteArray("\x41\x00\xE8\x00\x61\xFE\x43\xFC\xFF\x42", 10),
            "A \xC3\xA8 a\r\nC\xC3\xBC{END}\r\n\r\nB\r\n"};
}

// Four-digit codes next to the two-digit codes of their first byte, a six-digit code, "0A=\n".
inline CommunityTable japaneseTable()
{
    return {"japanese",
            "0A=\\n\n20=\xE3\x80\x80\n81=\xE3\x81\x82\n82=\xE3\x81\x84\n83=\xE3\x81\x86\nBF=\xE3\x81\x99\n"
            "F0=\xE3\x81\xAE\nF0BF=[KEY]\nF0C0=[NAME]\nF1A0B0=[BIG]\n/00\n",
            QByteArray("\x81\x82\xF0\xBF\x0A\xF0\x83\xBF\xF1\xA0\xB0\xF0\xC0\x20\x00\x81\xF0", 17),
            "\xE3\x81\x82\xE3\x81\x84[KEY]\r\n\xE3\x81\xAE\xE3\x81\x86\xE3\x81\x99[BIG][NAME]\xE3\x80\x80{END}\r\n\r\n"
            "\xE3\x81\x82\xE3\x81\xAE\r\n"};
}

// Lower-case codes, an end code with its text and line breaks, control codes (one with a parameter
// byte), no line-break code.
inline CommunityTable russianTable()
{
    return {"russian",
            "80=\xD0\x90\n81=\xD0\x91\n82=\xD0\x92\na0=\xD0\xB0\na1=\xD0\xB1\n20= \n21=!\n"
            "/ff=[end]\\n\\n\n$fe=[nl]\\n\n$fd=[pause]\n$fc=[color],1\n",
            QByteArray("\x80\xA0\x20\xA1\xFE\x82\xFC\x03\x21\xFD\xFF\x81\xFF", 13),
            "\xD0\x90\xD0\xB0 \xD0\xB1[nl]\r\n\xD0\x92[color 03]![pause][end]\r\n\r\n\xD0\x91[end]\r\n\r\n"};
}

} // namespace ktm::test
