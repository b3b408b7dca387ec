// The address input, the offset history, bookmarks and the bookmark menu, driven offscreen.
#include "session/session.h"
#include "session/document.h"
#include "session/histories.h"
#include "core/error.h"
#include "support/test_support.h"
#include "ui/address_input.h"
#include "ui/bookmark_form.h"
#include "ui/bookmark_menu.h"

#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

using namespace ktm;

namespace {

class BookmarksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        session = std::make_unique<TSession>(dir.filePath(QStringLiteral("k.ini")));
        input = std::make_unique<TInputForm>(*session);
    }
    void TearDown() override
    {
        input.reset();
        session.reset();
        QDir::setCurrent(previousCwd);
    }
    // Types `keys` once the dialog shows, then presses Enter (or Cancel). The keys go to the dialog's
    // window as the window system delivers them, so they reach whatever widget has the focus there;
    // `composed` then arrives as the text an input method commits to that widget.
    qint64 type(const QString &keys, bool cancel = false, const QString &composed = {})
    {
        QTimer::singleShot(0, [&] {
            QWindow *window = input->windowHandle();
            ASSERT_NE(window, nullptr);
            for (QChar c : keys) {
                const Qt::Key code = c.unicode() < 128 ? QTest::asciiToKey(c.toLatin1()) : Qt::Key_unknown;
                QTest::sendKeyEvent(QTest::Click, window, code, QString(c), Qt::NoModifier);
            }
            if (!composed.isEmpty()) {
                QInputMethodEvent commit;
                commit.setCommitString(composed);
                QCoreApplication::sendEvent(input->focusWidget(), &commit);
            }
            typedText = input->findChild<QComboBox *>(QStringLiteral("addrlist"))->currentText();
            okEnabled = input->findChild<QPushButton *>(QStringLiteral("ifOKbtn"))->isEnabled();
            if (cancel)
                input->findChild<QPushButton *>(QStringLiteral("ifCnclbtn"))->click();
            else if (!okEnabled)
                input->reject();
            else
                QTest::keyClick(window, Qt::Key_Return);
        });
        // Message boxes the dialog raises are read and closed.
        qint64 result = -1;
        boxes = test::answerMessageBoxes(
            [&] {
                result = input->InputBx(QStringLiteral("Korvel Tile Mapper 2.1.2.1"),
                                        QStringLiteral("Перейти на позицию:"), 10, TInputForm::addressCharmap());
            },
            {});
        return result;
    }

    QTemporaryDir dir;
    QString previousCwd;
    std::unique_ptr<TSession> session;
    std::unique_ptr<TInputForm> input;
    QString typedText;
    bool okEnabled = false;
    QStringList boxes;
};

} // namespace

TEST_F(BookmarksTest, AddressInputParsesFiltersAndRemembers)
{
    EXPECT_EQ(type(QStringLiteral("h10")), 16);
    EXPECT_EQ(session->histories().OffsetHistory(), QStringList{QStringLiteral("h10")});
    // The first address is in the settings file at once.
    EXPECT_EQ(IniFile(dir.filePath(QStringLiteral("k.ini")))
                  .readString(QStringLiteral("Offset String History"), QStringLiteral("MRO_String0")),
              QStringLiteral("h10"));
    // The hexadecimal forms, each as typed; decimal stays decimal.
    struct Case {
        const char16_t *keys;
        qint64 value;
    } forms[] = {{u"0x8010", 0x8010}, {u"0X8010", 0x8010}, {u"$8010", 0x8010}, {u"8010h", 0x8010},
                 {u"8010H", 0x8010},  {u"H8010", 0x8010},  {u"h1f", 0x1F},    {u"8010", 8010}};
    for (const Case &c : forms) {
        EXPECT_EQ(type(QString::fromUtf16(c.keys)), c.value) << QString::fromUtf16(c.keys).toStdString();
        EXPECT_EQ(typedText, QString::fromUtf16(c.keys));
        EXPECT_TRUE(boxes.isEmpty());
    }
    EXPECT_EQ(session->histories().OffsetHistory().size(), 9);
    // Every typed character stays in the field (none is dropped to make another number of it), and text
    // that is no address reports and returns -1 without touching the history; so does composed text.
    const QStringList refused = {QStringLiteral("1x2-з3"), QStringLiteral("xyzh1G0"), QStringLiteral("0A"),
                                 QStringLiteral("0x"),     QStringLiteral("#8010"),   QStringLiteral("80.10"),
                                 QStringLiteral("h10h"),   QStringLiteral("-5")};
    for (const QString &keys : refused) {
        EXPECT_EQ(type(keys), -1) << keys.toStdString();
        EXPECT_EQ(typedText, keys);
        EXPECT_EQ(boxes, QStringList{QStringLiteral("Неправильно введено число!!!")});
    }
    EXPECT_EQ(type(QStringLiteral("4"), false, QStringLiteral("x5зG6")), -1);
    EXPECT_EQ(typedText, QStringLiteral("4x5зG6"));
    EXPECT_EQ(session->histories().OffsetHistory().size(), 9);
    // An empty field leaves OK disabled; Cancel returns -1.
    EXPECT_EQ(type(QString()), -1);
    EXPECT_FALSE(okEnabled);
    EXPECT_EQ(type(QStringLiteral("5"), true), -1);
    EXPECT_FALSE(input->iokresult());
}

TEST_F(BookmarksTest, OffsetHistoryKeepsTheLastEntriesMostRecentFirst)
{
    test::writeFile(dir.filePath(QStringLiteral("k.ini")), "[Offset String History]\r\nMost Recent Offset Count=3\r\n");
    session = std::make_unique<TSession>(dir.filePath(QStringLiteral("k.ini")));
    for (const char *t : {"1", "2", "3", "4"})
        session->histories().addOffsetHistory(QString::fromLatin1(t));
    EXPECT_EQ(session->histories().OffsetHistory(), (QStringList{QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("2")}));
    session->histories().addOffsetHistory(QStringLiteral("2"));
    EXPECT_EQ(session->histories().OffsetHistory(), (QStringList{QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("3")}));
    TSession reread(dir.filePath(QStringLiteral("k.ini")));
    reread.histories().loadHistories();
    EXPECT_EQ(reread.histories().OffsetHistory(), session->histories().OffsetHistory());
}

TEST_F(BookmarksTest, BookmarksAreWrittenReadAndJumpedTo)
{
    const QString rom = dir.filePath(QStringLiteral("game.nes"));
    test::writeFile(rom, QByteArray(64, 0));
    // Bad lines (no colon, a non-hexadecimal address) are kept and reported when jumped to.
    test::writeFile(dir.filePath(QStringLiteral("game.nes.jumplist")),
                    "Start :000010\r\nno colon here\r\nbroken :XYZ\r\n");
    session->OpenFile(rom);
    ASSERT_EQ(session->histories().JumpList().size(), 3);
    TBookmarkMenu menu(*session);
    const QList<QAction *> actions = menu.actions();
    ASSERT_EQ(actions.size(), 5); // add, separator, three bookmarks
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Добавить закладку"));
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Start "));
    QSignalSpy jumps(&menu, &TBookmarkMenu::jumpRequested);
    actions[2]->trigger();
    ASSERT_EQ(jumps.count(), 1);
    EXPECT_EQ(jumps.first().at(0).toLongLong(), 16);
    EXPECT_THROW(session->histories().bookmarkAddressAt(1), KtmError);
    EXPECT_THROW(session->histories().bookmarkAddressAt(2), KtmError);
    // Jumping to a bad one reports and moves nothing.
    const QStringList reported = test::answerMessageBoxes([&] { actions[4]->trigger(); }, {QString()});
    EXPECT_EQ(reported.size(), 1);
    EXPECT_EQ(jumps.count(), 1);

    // Saving under another name keeps the bookmark file.
    session->document().SaveFileAs(dir.filePath(QStringLiteral("renamed.nes")));
    session->histories().addBookmark(QStringLiteral("a:b"), 0x20);
    ASSERT_EQ(menu.actions().size(), 6);
    EXPECT_EQ(menu.actions()[5]->text(), QStringLiteral("a:b "));
    EXPECT_EQ(session->histories().bookmarkAddressAt(3), 0x20);
    EXPECT_EQ(test::readFile(dir.filePath(QStringLiteral("game.nes.jumplist"))),
              QByteArray("Start :000010\r\nno colon here\r\nbroken :XYZ\r\na:b :000020\r\n"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("renamed.nes.jumplist"))));

    // The name dialog returns the edited text and whether OK closed it.
    Tf_bookmark names(*session);
    bool ok = false;
    QTimer::singleShot(0, [&] {
        auto *edit = names.findChild<QLineEdit *>(QStringLiteral("Edit1"));
        EXPECT_EQ(edit->text(), QStringLiteral("game.nes [000040]"));
        edit->setText(QStringLiteral("Title"));
        names.findChild<QPushButton *>(QStringLiteral("BtnOk"))->click();
    });
    EXPECT_EQ(names.GetBookmark(QStringLiteral("game.nes [000040]"), &ok), QStringLiteral("Title"));
    EXPECT_TRUE(ok);
}
