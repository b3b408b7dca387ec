// Searching as a user does: Ctrl+F and the search dialog's fields and filters, the relative search's
// results window (go to, a table made from a hit, .rss files), hex searches from the cursor with F3
// and the wrap to the start, and "Не нашёл!!!".
#include "core/common.h"
#include "core/tile_map.h"
#include "session/editor_block.h"
#include "ui/map_view.h"
#include "ui/status_panels.h"
#include "support/program_fixture.h"
#include "ui/file_dialogs.h"
#include "ui/search_form.h"
#include "ui/search_results.h"
#include "ui/tile_map_window.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>

using namespace ktm;

namespace {

class SearchTest : public test::ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        main = windows->QOR.get();
        main->show();
        windows->dataform->show();
    }
    // Ctrl+F in the main window; `fill` works the dialog once it shows (it ends with Enter or a click).
    void searchWith(const std::function<void(TSearchForm *)> &fill)
    {
        auto *timer = new QTimer(main);
        QObject::connect(timer, &QTimer::timeout, [this, timer, fill] {
            TSearchForm *form = windows->SearchForm.get();
            if (!form->isVisible()) return;
            timer->stop();
            timer->deleteLater();
            fill(form);
        });
        timer->start(10);
        typeInto(main, Qt::Key_F, Qt::ControlModifier);
    }
    QLineEdit *field(TSearchForm *f, const char *name) { return f->findChild<QLineEdit *>(QString::fromLatin1(name)); }

    TQOR *main = nullptr;
};

} // namespace

TEST_F(SearchTest, RelativeSearchResultsGoToAndMakeTable)
{
    QByteArray rom(0x2000, '\0');
    rom.replace(0x1234, 5, QByteArray("\x27\x24\x2B\x2B\x2E", 5)); // "hello" with h = 0x27
    open(QStringLiteral("game.bin"), rom);
    searchWith([&](TSearchForm *f) {
        QTest::mouseClick(field(f, "tfed"), Qt::LeftButton); // a click on a field chooses its search
        QTest::keyClicks(field(f, "tfed"), QStringLiteral("hello"));
        QTest::keyClick(field(f, "tfed"), Qt::Key_Return);
    });
    Tsearchresform *results = windows->searchresform.get();
    ASSERT_TRUE(results->isVisible());
    QListWidget *list = results->list();
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("00001234 hello=27242B2B2E"));

    // Go to by a double click: the tile map starts at the hit.
    activate(results);
    const QPoint item = list->visualItemRect(list->item(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item); // the press a double click begins with
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, item);
    EXPECT_EQ(session->maps().RDatapos(), 0x1234);

    // A table made from the hit, with the window's own Ctrl+M.
    const QString tbl = dir.filePath(QStringLiteral("made.tbl"));
    setFileDialogProvider([&](const FileDialogRequest &r) {
        EXPECT_EQ(r.filter, QStringLiteral("*.tbl|*.tbl"));
        return tbl;
    });
    list->setFocus();
    typeInto(results, Qt::Key_M, Qt::ControlModifier);
    const QByteArray made = test::readFile(tbl);
    EXPECT_TRUE(made.contains("\r\n27=h\r\n")) << made.left(200).toStdString();
    EXPECT_TRUE(made.contains("\r\n20=a\r\n"));
    EXPECT_TRUE(made.endsWith("*FF\r\n/00\r\n"));

    // Saved and loaded again in the same order; a loaded line without "=" makes no table and says why.
    const QString rss = dir.filePath(QStringLiteral("hits.rss"));
    list->addItem(QStringLiteral("00000010 broken"));
    setFileDialogProvider([&](const FileDialogRequest &) { return rss; });
    results->SaveClick();
    results->ClearClick();
    EXPECT_EQ(list->count(), 0);
    results->LoadClick();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("00000010 broken"));
    list->setCurrentRow(1);
    const QStringList boxes = test::answerMessageBoxes([&] { results->MakeTableClick(); }, {QStringLiteral("OK")});
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(u'=')) << boxes[0].toStdString();
}

TEST_F(SearchTest, HexSearchFromTheCursorWithFindNextAndWrap)
{
    QByteArray rom(0x3000, '\x11');
    rom.replace(0x100, 2, QByteArray("\x0A\xBC"));
    rom.replace(0x2100, 2, QByteArray("\x0A\xBC"));
    open(QStringLiteral("game.bin"), rom);
    TMap &map = session->maps().RomMap();
    map.setCDPos(0x180); // after the first hit: the search finds the second, then wraps to the first

    searchWith([&](TSearchForm *f) {
        QLineEdit *hex = field(f, "hexfed");
        QTest::mouseClick(hex, Qt::LeftButton);
        QTest::keyClicks(hex, QStringLiteral("agbc")); // lower case as capitals, "g" dropped
        EXPECT_EQ(hex->text(), QStringLiteral("ABC"));
        QTest::keyClick(hex, Qt::Key_Return);
    });
    EXPECT_EQ(session->maps().RDatapos(), 0x2100);
    EXPECT_EQ(map.Position() + map.CDPos(), 0x2100);
    typeInto(main, Qt::Key_F3);
    EXPECT_EQ(session->maps().RDatapos(), 0x100);

    const QStringList boxes = test::answerMessageBoxes(
        [&] {
            searchWith([&](TSearchForm *f) {
                QLineEdit *hex = field(f, "hexfed");
                QTest::mouseClick(hex, Qt::LeftButton);
                hex->selectAll();
                QTest::keyClicks(hex, QStringLiteral("ABCD"));
                QTest::keyClick(hex, Qt::Key_Return);
            });
        },
        {QStringLiteral("OK")});
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Не нашёл!!!")});
}

// A table search whose text stands for no code of the table (here "#", which the field takes but no
// entry holds) says so instead of doing nothing.
TEST_F(SearchTest, TableSearchWithoutCodesSaysNotFound)
{
    open(QStringLiteral("game.bin"), QByteArray(0x400, '\x41'));
    const QString tbl = dir.filePath(QStringLiteral("game.tbl"));
    test::writeFile(tbl, "H0\r\n41=A\r\n");
    setFileDialogProvider([&](const FileDialogRequest &) { return tbl; });
    main->findChild<QAction *>(QStringLiteral("OpenThingyTable"))->trigger();
    const QStringList boxes = test::answerMessageBoxes(
        [&] {
            searchWith([&](TSearchForm *f) {
                QLineEdit *text = field(f, "ntsed");
                QTest::mouseClick(text, Qt::LeftButton);
                QTest::keyClicks(text, QStringLiteral("#"));
                EXPECT_EQ(text->text(), QStringLiteral("#"));
                QTest::keyClick(text, Qt::Key_Return);
            });
        },
        {QStringLiteral("OK")});
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Не нашёл!!!"))) << boxes[0].toStdString();
}

// A go-to from the results window ("Перейти", a double click) and a search hit both put the tile
// map's cursor on the hit's first entry, and the status panels and the tile editor say so, whatever
// the cursor's place before and in one- and two-byte map formats.
TEST_F(SearchTest, GoToPutsTheCursorOnTheHitAndEveryPanelSaysSo)
{
    QByteArray rom(0x3000, '\x11');
    rom.replace(0x1234, 5, QByteArray("\x27\x24\x2B\x2B\x2E", 5)); // "hello" with h = 0x27
    rom.replace(0x2345, 5, QByteArray("\x47\x44\x4B\x4B\x4E", 5)); // "hello" with h = 0x47
    open(QStringLiteral("game.bin"), rom);
    Tdataform *tileMap = windows->dataform.get();
    auto cursorAt = [&](int col, int row) {
        activate(tileMap);
        const QSize c = session->maps().cellSize();
        QTest::mouseClick(tileMap->mapView(), Qt::LeftButton, {}, QPoint(col * c.width() + 3, row * c.height() + 3));
    };
    auto checkAt = [&](qint64 hit, uint8_t byte) {
        const TMap &map = session->maps().RomMap();
        EXPECT_EQ(session->maps().RDatapos(), hit);
        EXPECT_EQ(map.CDPos(), 0);
        EXPECT_EQ(map.Address(), hit);
        EXPECT_EQ(session->sheet().Bank(), byte);
        EXPECT_EQ(tileMap->statusPanels()->panelText(0),
                  QStringLiteral("Адрес : ") + hexPos(hit) + QStringLiteral(" / ") + hexPos(0x3000));
        EXPECT_EQ(tileMap->statusPanels()->panelText(2), hexPos(hit) + QStringLiteral(" : ") + hexPos(byte, 4));
        EXPECT_EQ(session->editorBlock().EditorTiles()[0][0].tile, map.Index());
    };
    Tsearchresform *results = windows->searchresform.get();
    QListWidget *list = results->list();
    for (int format : {int(mfSingleByte), int(mfSNES)}) {
        SCOPED_TRACE(format);
        session->maps().setMapFormat(format);
        // The relative search lists both hits; each is gone to from a cursor elsewhere in the map.
        searchWith([&](TSearchForm *f) {
            QTest::mouseClick(field(f, "tfed"), Qt::LeftButton);
            field(f, "tfed")->selectAll();
            QTest::keyClicks(field(f, "tfed"), QStringLiteral("hello"));
            QTest::keyClick(field(f, "tfed"), Qt::Key_Return);
        });
        ASSERT_EQ(list->count(), 2);
        const struct {
            int row;
            qint64 hit;
            uint8_t byte;
        } hits[] = {{0, 0x1234, 0x27}, {1, 0x2345, 0x47}};
        for (const auto &h : hits) {
            cursorAt(5, 3);
            ASSERT_NE(session->maps().RomMap().CDPos(), 0);
            activate(results);
            const QPoint item = list->visualItemRect(list->item(h.row)).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, item);
            checkAt(h.hit, h.byte);
        }
        // A hex search from a cursor elsewhere lands the same way.
        cursorAt(7, 2);
        searchWith([&](TSearchForm *f) {
            QLineEdit *hex = field(f, "hexfed");
            QTest::mouseClick(hex, Qt::LeftButton);
            hex->selectAll();
            QTest::keyClicks(hex, QStringLiteral("4744"));
            QTest::keyClick(hex, Qt::Key_Return);
        });
        checkAt(0x2345, 0x47);
    }
}
