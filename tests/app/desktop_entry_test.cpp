// What the desktop sees of the program: the entry's MIME types cover the files the program opens by
// their extension (and nothing of an unrelated format), the window icon, and one version everywhere.
#include "app/application.h"
#include "core/common.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QHash>
#include <QMimeDatabase>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

const QString kDataDir = QStringLiteral(KTM_SOURCE_DIR "/data");

// The value of `key` in the entry's [Desktop Entry] group, split at ';'.
QStringList desktopList(const QString &key)
{
    const QString text = QString::fromUtf8(ktm::test::readFile(kDataDir + QStringLiteral("/korvel-tile-mapper.desktop")));
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return {};
}

// Extension (without the dot) -> type, for the globs of the program's own MIME package.
QHash<QString, QString> ownGlobs()
{
    QHash<QString, QString> globs;
    QXmlStreamReader xml(ktm::test::readFile(kDataDir + QStringLiteral("/korvel-tile-mapper-mime.xml")));
    QString type;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("mime-type"))
            type = xml.attributes().value(QLatin1String("type")).toString();
        else if (xml.name() == QLatin1String("glob"))
            globs.insert(xml.attributes().value(QLatin1String("pattern")).toString().mid(2), type);
    }
    EXPECT_FALSE(xml.hasError()) << qPrintable(xml.errorString());
    return globs;
}

} // namespace

TEST(DesktopEntry, ClaimsTheTypesOfTheFilesTheProgramOpens)
{
    const QStringList claimed = desktopList(QStringLiteral("MimeType"));
    const QHash<QString, QString> own = ownGlobs();
    QMimeDatabase db;
    auto typeOf = [&](const QString &ext) {
        return own.contains(ext) ? own.value(ext)
                                 : db.mimeTypeForFile(QStringLiteral("x.") + ext, QMimeDatabase::MatchExtension).name();
    };
    struct Case {
        const char *ext;
        bool claimed; // false: the extension belongs to an unrelated format the program must not take over
    } cases[] = {
        {"nes", true}, {"gb", true},  {"gbc", true},  {"gba", true}, {"smc", true}, {"pce", true},
        {"gen", true}, {"sms", true}, {"gg", true},   {"wsc", true}, {"vb", true},  {"ngc", true},
        {"ts4", true}, {"ts8", true}, {"an4", true},  {"anm", true}, {"chr", true}, {"tbl", true},
        {"fig", false}, // Xfig drawings
        {"md", false},  // Markdown
    };
    for (const Case &c : cases) {
        const QString ext = QLatin1String(c.ext), type = typeOf(ext);
        EXPECT_NE(type, QStringLiteral("application/octet-stream")) << c.ext;
        EXPECT_EQ(claimed.contains(type), c.claimed) << c.ext << " is " << qPrintable(type);
    }
    // A Mega Drive image named .bin is known by its header.
    QByteArray megaDrive(0x400, '\0');
    megaDrive.replace(0x100, 15, "SEGA MEGA DRIVE");
    EXPECT_TRUE(claimed.contains(db.mimeTypeForFileNameAndData(QStringLiteral("sonic.bin"), megaDrive).name()));

    // Every claimed type exists: in the shared database or in the program's own package.
    for (const QString &type : claimed)
        EXPECT_TRUE(db.mimeTypeForName(type).isValid() || own.values().contains(type)) << qPrintable(type);
}

TEST(DesktopEntry, WindowsCarryTheProgramIcon)
{
    const QIcon icon = QApplication::windowIcon();
    for (int size : ktm::KtmApplication::kIconSizes) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
        const QImage picture = icon.pixmap(size).toImage();
        ASSERT_EQ(picture.size(), QSize(size, size));
        // Opaque inside, transparent in the rounded corner.
        EXPECT_EQ(qAlpha(picture.pixel(size / 2, size / 2)), 255);
        EXPECT_LT(qAlpha(picture.pixel(0, 0)), 64);
    }
}

TEST(DesktopEntry, OneVersionEverywhere)
{
    const QString version = QCoreApplication::applicationVersion();
    EXPECT_FALSE(version.isEmpty());
    EXPECT_EQ(ktm::programTitle(), QStringLiteral("Korvel Tile Mapper ") + version);
}
