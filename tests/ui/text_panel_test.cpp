// Game text as a user works with it: a table template, opening the table, a string read into the
// main window's field, edited and written back, text typed into the tile map, a script extracted,
// edited and inserted, and one undo taking the insertion back. Keys go to the focused window.
#include "core/tile_map.h"
#include "session/text_tables.h"
#include "support/program_fixture.h"
#include "ui/file_dialogs.h"
#include "ui/map_view.h"
#include "ui/text_panel.h"
#include "ui/text_transfer_dialog.h"
#include "ui/tile_map_window.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ktm;

namespace {

class TextPanelTest : public test::ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        main = windows->QOR.get();
        main->show();
        panel = main->textPanel();
    }
    QAction *action(const char *name) { return main->findChild<QAction *>(QString::fromLatin1(name)); }
    QByteArray bytes(int64_t from, int count) { return document().mid(from, count); }
    // Fills the position dialog once it shows, chooses a mode and presses "OK".
    void answerPositionDialog(const QString &start, const QString &end, bool upTo)
    {
        auto *timer = new QTimer(main);
        QObject::connect(timer, &QTimer::timeout, [this, timer, start, end, upTo] {
            Tcrtransform *dlg = windows->crtransform.get();
            if (!dlg->isVisible()) return;
            timer->stop();
            timer->deleteLater();
            dlg->findChild<QLineEdit *>(QStringLiteral("LabeledEdit1"))->setText(start);
            dlg->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(end);
            if (upTo) dlg->findChild<QRadioButton *>(QStringLiteral("RadioButton2"))->setChecked(true);
            QTest::keyClick(dlg->findChild<QLineEdit *>(QStringLiteral("LabeledEdit1")), Qt::Key_Return);
        });
        timer->start(10);
    }

    TQOR *main = nullptr;
    TTextPanel *panel = nullptr;
};

} // namespace

TEST_F(TextPanelTest, FromTemplateToScriptRoundTrip)
{
    QByteArray rom(0x400, '\x7F');
    rom.replace(0x100, 10, QByteArray("\x01\x02\x03\xFF\x02\x01\x00\x03\x03\x00", 10));
    open(QStringLiteral("game.bin"), rom);
    session->sheet().setROMpos(0x40);

    // The template, at the tile viewer's position.
    const QString tbl = dir.filePath(QStringLiteral("game.tbl"));
    setFileDialogProvider([&](const FileDialogRequest &r) {
        EXPECT_EQ(r.title, r.save ? QStringLiteral("Создание шаблона таблици") : QStringLiteral("Загрузка таблицы"));
        return tbl;
    });
    typeInto(main, Qt::Key_M, Qt::ControlModifier);
    QByteArray made = test::readFile(tbl);
    EXPECT_TRUE(made.startsWith("H000040\r\n00=\r\n01=\r\n"));
    EXPECT_TRUE(made.endsWith("FF=\r\n*FF\r\n/00\r\n"));
    // The user fills in a few letters (windows-1251) and opens the table.
    made.replace("01=\r\n", "01=A\r\n").replace("02=\r\n", "02=B\r\n").replace("03=\r\n", "03=\xC2\r\n");
    test::writeFile(tbl, made);
    action("OpenThingyTable")->trigger();
    EXPECT_EQ(panel->findChild<QLabel *>(QStringLiteral("TBLnamel"))->text(), QStringLiteral("Таблица: ") + tbl);
    EXPECT_TRUE(panel->dataEdit()->isEnabled());
    EXPECT_TRUE(action("ExtractText")->isEnabled());
    EXPECT_EQ(session->sheet().ROMpos(), 0x40);

    // A string read with F5 at the map cursor.
    TMap &map = session->maps().RomMap();
    map.setCDPos(0x100);
    auto *spin = panel->findChild<QSpinBox *>(QStringLiteral("SpinEdit1"));
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("4"));
    EXPECT_EQ(panel->findChild<QLabel *>(QStringLiteral("MaxLenLab"))->text(),
              QStringLiteral("Максимальная длина: 4 = h0004"));
    typeInto(main, Qt::Key_F5);
    EXPECT_EQ(panel->dataEdit()->text(), QStringLiteral("ABВ{^}"));
    EXPECT_EQ(map.CDPos(), 0x104);

    // Edited in the field: letters outside the table are dropped; Enter writes at the cursor.
    panel->dataEdit()->setFocus();
    QTest::keyClick(panel->dataEdit(), Qt::Key_End);
    for (int i = 0; i < 4; ++i) QTest::keyClick(panel->dataEdit(), Qt::Key_Backspace);
    QTest::keyClicks(panel->dataEdit(), QStringLiteral("BzxA"));
    EXPECT_EQ(panel->dataEdit()->text(), QStringLiteral("ABBA"));
    EXPECT_EQ(panel->findChild<QLabel *>(QStringLiteral("LenLab"))->text(), QStringLiteral("Длина: 4 = h0004"));
    map.setCDPos(0x100);
    typeInto(main, Qt::Key_Return);
    EXPECT_EQ(bytes(0x100, 5), QByteArray("\x01\x02\x02\x01\x02", 5));
    EXPECT_TRUE(main->windowTitle().contains(u'*'));

    // Typed straight into the tile map at its cursor; Enter writes the line-break code.
    Tdataform *form = windows->dataform.get();
    form->show();
    activate(form);
    map.setCDPos(0x108);
    form->findChild<QWidget *>(QStringLiteral("ScrollBox"))->setFocus();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("BA"));
    typeInto(form, Qt::Key_Return);
    EXPECT_EQ(bytes(0x108, 3), QByteArray("\x02\x01\xFF", 3));

    // The script: extracted with F4, edited, inserted with Ctrl+F4 up to the end position.
    const QString script = dir.filePath(QStringLiteral("script.txt"));
    setFileDialogProvider([&](const FileDialogRequest &r) {
        EXPECT_EQ(r.fileName, QStringLiteral("dump_h100.txt"));
        return script;
    });
    QStringList boxes = test::answerMessageBoxes(
        [&] {
            answerPositionDialog(QStringLiteral("h100"), QStringLiteral("h10A"), false);
            typeInto(main, Qt::Key_F4);
        },
        {QStringLiteral("OK")});
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Извлечено 11 байт.")});
    EXPECT_EQ(test::readFile(script), QByteArray("ABBABA{END}\r\n\r\n\xC2" "BA\r\n{END}\r\n\r\n"));
    const QByteArray before = document();
    test::writeFile(script, "BBBB\xC2{END}\r\n\r\nA{END}\r\n\r\nBAA\r\n");
    boxes = test::answerMessageBoxes(
        [&] {
            answerPositionDialog(QStringLiteral("h100"), QStringLiteral("h10A"), true);
            typeInto(main, Qt::Key_F4, Qt::ControlModifier);
        },
        {QStringLiteral("OK")});
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Записано 11 байт. Осталось свободно 0 байт.")});
    EXPECT_EQ(bytes(0x100, 12), QByteArray("\x02\x02\x02\x02\x03\x00\x01\x00\x02\x01\x01\x7F", 12));
    // One undo takes the whole insertion back.
    typeInto(main, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(bytes(0x100, 12), before.mid(0x100, 12));
    EXPECT_EQ(document(), before);
}

TEST_F(TextPanelTest, TileTableCommandsAndLabel)
{
    open(QStringLiteral("tiles.bin"), QByteArray(0x4000, '\x19'));
    const QString tbl = dir.filePath(QStringLiteral("tiles.tbl"));
    test::writeFile(tbl, "H000020\r\n19=3F\r\n0819=0123\r\n");
    setFileDialogProvider([&](const FileDialogRequest &) { return tbl; });
    EXPECT_FALSE(action("ReloadTileTable")->isEnabled());
    typeInto(main, Qt::Key_B, Qt::ControlModifier);
    auto *label = panel->findChild<QLabel *>(QStringLiteral("Label4"));
    EXPECT_EQ(label->text(), QStringLiteral("Таблица тайлов: ") + tbl);
    EXPECT_EQ(session->sheet().Bank(), 0x3F);
    EXPECT_EQ(session->sheet().ROMpos(), 0x20);
    // Reloading the same file finds its 4-digit line a format error.
    const QStringList boxes = test::answerMessageBoxes([&] { typeInto(main, Qt::Key_F11); }, {QStringLiteral("OK")});
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Неверный формат файла!!!")});
    typeInto(main, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(label->text(), QStringLiteral("Таблица тайлов:"));
    EXPECT_EQ(session->sheet().Bank(), 0x19);
    EXPECT_FALSE(action("CloseTileTable")->isEnabled());
}
