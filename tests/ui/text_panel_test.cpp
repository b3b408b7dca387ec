// Game text as a user works with it: a table template, opening the table, a string read into the
// main window's field, edited and written back, text typed into the tile map, a script extracted,
// edited and inserted, and one undo taking the insertion back. Keys go to the focused window.
#include "core/tile_map.h"
#include "session/text_tables.h"
#include "support/community_tables.h"
#include "support/program_fixture.h"
#include "ui/file_dialogs.h"
#include "ui/map_view.h"
#include "ui/text_panel.h"
#include "ui/search_form.h"
#include "ui/text_transfer_dialog.h"
#include "ui/tile_map_window.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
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

    // Writes the table and opens it through "Открыть таблицу...".
    void openTable(const QByteArray &text)
    {
        const QString tbl = dir.filePath(QStringLiteral("game.tbl"));
        test::writeFile(tbl, text);
        setFileDialogProvider([tbl](const FileDialogRequest &) { return tbl; });
        action("OpenThingyTable")->trigger();
    }
    // A key as the X11 window system delivers it to the window that has the focus: Delete carries
    // the text "\x7f", Backspace "\b", moving keys none.
    void press(QWidget *w, Qt::Key key, const QString &text = {})
    {
        activate(w);
        QTest::sendKeyEvent(QTest::Click, w->windowHandle(), key, text, Qt::NoModifier);
    }
    QLabel *writeAt() { return panel->findChild<QLabel *>(QStringLiteral("WriteAtLab")); }

    TQOR *main = nullptr;
    TTextPanel *panel = nullptr;
};

} // namespace

// Extracted and replaced unedited, a script leaves every byte as it was: ranges ending on a line
// break (closed with a line "{END}"), on an end code and on a line break and an end code, written
// back whole ("Заменить весь текст") and up to the end position.
TEST_F(TextPanelTest, UneditedReplaceLeavesEveryByte)
{
    QByteArray rom(0x400, '\x7F');
    rom.replace(0x123, 9, QByteArray("\x41\x42\xFF\x41\x00\x42\xFF\x00\x41", 9));
    open(QStringLiteral("game.bin"), rom);
    openTable("H0\r\n41=A\r\n42=B\r\n*FF\r\n/00\r\n");
    const QString script = dir.filePath(QStringLiteral("script.txt"));
    setFileDialogProvider([&](const FileDialogRequest &) { return script; });
    const QByteArray before = document();
    struct Case {
        const char *start, *end;
    } cases[] = {{"h123", "h125"}, {"h123", "h127"}, {"h126", "h12A"}, {"291", "299"}, {"h125", "h125"}};
    for (const Case &c : cases) {
        QStringList boxes = test::answerMessageBoxes(
            [&] {
                answerPositionDialog(QString::fromLatin1(c.start), QString::fromLatin1(c.end), false);
                typeInto(main, Qt::Key_F4);
            },
            {QStringLiteral("OK")});
        ASSERT_EQ(boxes.size(), 1);
        ASSERT_TRUE(boxes[0].startsWith(QStringLiteral("Извлечено"))) << boxes[0].toStdString();
        for (const bool upTo : {false, true}) {
            boxes = test::answerMessageBoxes(
                [&] {
                    answerPositionDialog(QString::fromLatin1(c.start), QString::fromLatin1(c.end), upTo);
                    typeInto(main, Qt::Key_F4, Qt::ControlModifier);
                },
                {QStringLiteral("OK")});
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Записано"))) << boxes[0].toStdString();
            EXPECT_EQ(document(), before) << c.start << ".." << c.end << (upTo ? " up to the end" : " whole")
                                          << ", script " << test::readFile(script).toStdString();
        }
    }
}

// The natural sequence: click the first cell of a string, F5, change a letter, Enter. The text goes
// back where it was read from, not after it; the label beside the field names where Enter writes.
// F5 again still reads on, and once the user places the cursor, Enter writes there.
TEST_F(TextPanelTest, EnterWritesWhereTheStringWasRead)
{
    QByteArray rom(0x400, '\x7F');
    rom.replace(0x123, 6, QByteArray("\x41\x42\x43\x00\x10\x20", 6)); // "ABC", end, then a palette
    rom.replace(0x140, 4, QByteArray("\x43\x43\x43\x00", 4));
    open(QStringLiteral("game.bin"), rom);
    openTable("H0\r\n41=A\r\n42=B\r\n43=C\r\n*FF\r\n/00\r\n");
    auto *spin = panel->findChild<QSpinBox *>(QStringLiteral("SpinEdit1"));
    spin->setValue(4);
    ASSERT_NE(writeAt(), nullptr);

    Tdataform *form = windows->dataform.get();
    form->show();
    form->findChild<QScrollBar *>(QStringLiteral("DataScroll"))->setValue(0x100);
    const QSize cell = session->maps().cellSize();
    auto clickCell = [&](int col, int row) {
        activate(form);
        QTest::mouseClick(form->mapView(), Qt::LeftButton, {},
                          QPoint(col * cell.width() + cell.width() / 2, row * cell.height() + cell.height() / 2));
    };
    clickCell(3, 1); // 0x100 + 32 + 3
    TMap &map = session->maps().RomMap();
    ASSERT_EQ(map.Position() + map.CDPos(), 0x123);
    typeInto(main, Qt::Key_F5);
    EXPECT_EQ(panel->dataEdit()->text(), QStringLiteral("ABC{END}"));
    EXPECT_EQ(map.Position() + map.CDPos(), 0x127); // reading moved on
    EXPECT_EQ(writeAt()->text(), QStringLiteral("Запись в h00000123"));

    // "B" becomes "A", typed in the field; Enter writes the four codes back at 0x123.
    panel->dataEdit()->setFocus();
    press(main, Qt::Key_Home);
    press(main, Qt::Key_Right);
    press(main, Qt::Key_Right);
    press(main, Qt::Key_Backspace, QStringLiteral("\b"));
    QTest::keyClicks(panel->dataEdit(), QStringLiteral("A"));
    EXPECT_EQ(panel->dataEdit()->text(), QStringLiteral("AAC{END}"));
    typeInto(main, Qt::Key_Return);
    QByteArray expected = rom;
    expected[0x124] = 0x41;
    EXPECT_EQ(document().left(rom.size()), expected);
    // The cursor stands after what was written: a second string written would follow it.
    EXPECT_EQ(map.Position() + map.CDPos(), 0x127);
    EXPECT_EQ(writeAt()->text(), QStringLiteral("Запись в h00000127"));

    // F5 reads on from after the string; the label follows.
    typeInto(main, Qt::Key_F5);
    EXPECT_EQ(panel->dataEdit()->text(), QStringLiteral("{0010}{0020}{007F}{007F}"));
    EXPECT_EQ(writeAt()->text(), QStringLiteral("Запись в h00000127"));

    // The user places the cursor on the next string: the label and Enter go there.
    clickCell(0, 2);
    EXPECT_TRUE(test::waitFor([&] { return writeAt()->text() == QStringLiteral("Запись в h00000140"); }))
        << writeAt()->text().toStdString();
    panel->dataEdit()->setText(QStringLiteral("ABBA"));
    typeInto(main, Qt::Key_Return);
    expected.replace(0x140, 4, QByteArray("\x41\x42\x42\x41", 4));
    EXPECT_EQ(document().left(rom.size()), expected);
}

// In every field that filters typed characters, Delete (text "\x7f" on X11), Backspace, Home, End
// and the arrows edit as in any field, and a character the field refuses is still refused.
TEST_F(TextPanelTest, FilteredFieldsTakeEditingKeys)
{
    open(QStringLiteral("game.bin"), QByteArray(0x400, '\x7F'));
    openTable("H0\r\n31=1\r\n32=2\r\n41=A\r\n42=B\r\n*FF\r\n/00\r\n");
    Tcrtransform *transfer = windows->crtransform.get();
    TSearchForm *search = windows->SearchForm.get();
    Tdataform *form = windows->dataform.get();
    form->show();
    struct Field {
        QWidget *window;
        const char *name;
        QString initial, afterDelete, afterBackspace;
    } fields[] = {
        {main, "DataEdit", QStringLiteral("12AB"), QStringLiteral("2AB"), QStringLiteral("2A")},
        {transfer, "LabeledEdit1", QStringLiteral("h12AB"), QStringLiteral("12AB"), QStringLiteral("12A")},
        {transfer, "Edit1", QStringLiteral("h12AB"), QStringLiteral("12AB"), QStringLiteral("12A")},
        {search, "hexfed", QStringLiteral("12AB"), QStringLiteral("2AB"), QStringLiteral("2A")},
        {search, "ntsed", QStringLiteral("12AB"), QStringLiteral("2AB"), QStringLiteral("2A")},
        {form, "hexed", QStringLiteral("1A"), QStringLiteral("A"), QString()},
    };
    for (const Field &f : fields) {
        SCOPED_TRACE(f.name);
        f.window->show();
        auto *edit = f.window->findChild<QLineEdit *>(QString::fromLatin1(f.name));
        ASSERT_NE(edit, nullptr);
        activate(f.window);
        edit->setFocus();
        edit->setText(f.initial);
        press(f.window, Qt::Key_Home);
        press(f.window, Qt::Key_Delete, QStringLiteral("\x7f"));
        EXPECT_EQ(edit->text(), f.afterDelete);
        press(f.window, Qt::Key_End);
        press(f.window, Qt::Key_Backspace, QStringLiteral("\b"));
        EXPECT_EQ(edit->text(), f.afterBackspace);
        press(f.window, Qt::Key_Left);
        press(f.window, Qt::Key_Z, QStringLiteral("z")); // no field takes it
        EXPECT_EQ(edit->text(), f.afterBackspace);
        if (f.window != main && f.window != form) f.window->hide();
    }
    // The fields whose keys include the clipboard's paste with Ctrl+V.
    QApplication::clipboard()->setText(QStringLiteral("1B"));
    for (const char *name : {"hexfed", "LabeledEdit1"}) {
        QWidget *window = QByteArray(name) == "hexfed" ? static_cast<QWidget *>(search) : transfer;
        window->show();
        auto *edit = window->findChild<QLineEdit *>(QString::fromLatin1(name));
        activate(window);
        edit->setFocus();
        edit->clear();
        QTest::sendKeyEvent(QTest::Click, window->windowHandle(), Qt::Key_V, QStringLiteral("\x16"),
                            Qt::ControlModifier);
        EXPECT_EQ(edit->text(), QStringLiteral("1B")) << name;
        window->hide();
    }
}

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

// Opening a table with entries longer than 1024 characters says which lines were skipped; the other
// entries serve.
TEST_F(TextPanelTest, OverlongTableLinesAreReported)
{
    open(QStringLiteral("game.bin"), QByteArray("\x41\x42\x43", 3));
    const QStringList boxes = test::answerMessageBoxes(
        [&] {
            openTable("H0\r\n41=A\r\n42=" + QByteArray(1025, 'b') + "\r\n43=C\r\n44=" + QByteArray(3000, 'd') +
                      "\r\n");
        },
        {QStringLiteral("OK")});
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("1024"))) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].endsWith(QStringLiteral("3, 5."))) << boxes[0].toStdString();
    session->maps().RomMap().setCDPos(0);
    panel->findChild<QSpinBox *>(QStringLiteral("SpinEdit1"))->setValue(3);
    typeInto(main, Qt::Key_F5);
    EXPECT_EQ(panel->dataEdit()->text(), QStringLiteral("A{0042}C"));
}

// A table in the translators' form with a line in no table form: a message after loading names the
// line; the string field then shows the control codes by their labels.
TEST_F(TextPanelTest, MalformedTableLinesAreReportedAndLabelsShown)
{
    open(QStringLiteral("game.bin"), QByteArray("\x7F\x80\xFC\x03\xA0\xFF\x81", 7));
    const QStringList boxes =
        test::answerMessageBoxes([&] { openTable(test::russianTable().table + "80 = A\n"); }, {QStringLiteral("OK")});
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].endsWith(QStringLiteral("Номера строк: 12."))) << boxes[0].toStdString();
    session->maps().RomMap().setCDPos(1);
    panel->findChild<QSpinBox *>(QStringLiteral("SpinEdit1"))->setValue(5);
    typeInto(main, Qt::Key_F5);
    EXPECT_EQ(panel->dataEdit()->text(), QStringLiteral("А[color 03]а[end]"));
}
