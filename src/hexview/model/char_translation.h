// The character column's translations: how a byte shows as a character, how a typed character becomes
// a byte, and how bytes convert from one translation into another. Six kinds: the ANSI code page
// ("Windows"), its DOS code page, 7-bit ASCII, Macintosh, EBCDIC and a custom pair of tables.
#pragma once

#include <QChar>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace ktm {

enum class TTranslationKind { Windows = 0, Dos, Ascii7, Mac, Ebcdic, Custom };
constexpr int kTranslationKinds = 6;

// The names the menus and the convert dialog show, and the status bar's short names.
QString translationName(int kind);
QString translationShortName(int kind);

// The custom translation: entry i of FromAnsi is the byte an ANSI character i becomes; entry i of ToAnsi
// is the ANSI character byte i shows as. Identity is neutral.
struct TCustomTranslation {
    std::array<uint16_t, 256> FromAnsi{};
    std::array<uint16_t, 256> ToAnsi{};
    TCustomTranslation();
    // The translation file: sections "From_Ansi" and "To_Ansi", keys "0x00".."0xFF". A missing key or a
    // value that is not a number leaves that entry at its index. Returns false when unreadable.
    bool load(const QString &fileName);
    void loadText(const QByteArray &text);
    // Replaces the file with just the two sections; each entry written as its low 8 bits.
    // False when the file could not be written whole; `why` then names the file and the reason.
    bool save(const QString &fileName, QString *why = nullptr) const;
    QByteArray saveText() const;
    // Builds `other` as the inverse of `current`. On failure returns the error text and, for a value used
    // more than once, the entries that hold it in `duplicates`.
    static std::optional<QString> autoCreate(const std::array<uint16_t, 256> &current,
                                             std::array<uint16_t, 256> &other,
                                             std::array<bool, 256> *duplicates = nullptr);
};

class TCharTranslation
{
public:
    // `ansiCodePage`: the code page of "Windows" (the program's text-file code page); the DOS and
    // Macintosh code pages follow it (windows-1251 gives IBM866 and x-mac-cyrillic).
    explicit TCharTranslation(const QString &ansiCodePage = QStringLiteral("windows-1251"));
    void setAnsiCodePage(const QString &ansiCodePage);
    TCustomTranslation &custom() { return m_custom; }
    const TCustomTranslation &custom() const { return m_custom; }
    void setCustom(const TCustomTranslation &t) { m_custom = t; }

    // The character byte b shows as in `kind`; a null QChar when it has no visible character.
    QChar toChar(int kind, uint8_t b) const;
    // The byte a typed character becomes in `kind`; nothing when it has none.
    std::optional<uint8_t> fromChar(int kind, QChar c) const;
    // A byte of `from` written as the same character in `to`; unchanged when `to` has no byte for it.
    uint8_t convert(int from, int to, uint8_t b) const;
    // A 256-entry table mapping each byte to the byte of its lower-case character (case-folding search).
    std::array<uint8_t, 256> foldTable(int kind) const;
    // Text to bytes, one byte per character; characters without a byte become '?'.
    QByteArray encode(int kind, const QString &text) const;

private:
    struct CodePage {
        std::array<char16_t, 256> chars{}; // 0: no character
    };
    static CodePage build(const QString &name, const CodePage *fallback);
    const CodePage &page(int kind) const;
    std::optional<uint8_t> reverse(const CodePage &page, QChar c) const;

    CodePage m_pages[5];
    TCustomTranslation m_custom;
};

} // namespace ktm
