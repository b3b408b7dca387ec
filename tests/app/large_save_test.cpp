// Saving a large document from the main window: a box shows the progress, the windows keep answering,
// and Cancel leaves the file as it was and the document changed.
#include "support/program_fixture.h"

#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ktm;

namespace {

class LargeSaveTest : public test::ProgramTest
{
};

} // namespace

TEST_F(LargeSaveTest, ProgressIsShownAndCancelKeepsTheFile)
{
    const int size = 64 << 20;
    QByteArray original(size, '\0');
    for (int i = 0; i < size; i += 4096)
        original[i] = char(i >> 12);
    open(QStringLiteral("big.gba"), original);
    const QString path = dir.filePath(QStringLiteral("big.gba"));
    session->document().RomBuffer().CreateUndoBuffer(size - 1, 1);
    session->document().RomBuffer().bytesForWrite(size - 1, 1)[0] = 'Z';
    session->document().markChanged();

    // Watches the box while the save runs; cancels once it has passed `cancelAt` percent.
    auto save = [&](int cancelAt) {
        int seen = -1, ticks = 0;
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            ++ticks;
            auto *box = windows->QOR->findChild<QProgressDialog *>(QStringLiteral("ProgressBox"));
            if (!box || !box->isVisible())
                return;
            seen = std::max(seen, box->value());
            if (cancelAt >= 0 && box->value() >= cancelAt)
                box->cancel();
        });
        watch.start();
        typeInto(windows->QOR.get(), Qt::Key_F2);
        watch.stop();
        EXPECT_GT(ticks, 2) << "the windows did not answer during the save";
        return seen;
    };

    const int cancelledAt = save(25);
    EXPECT_GE(cancelledAt, 25);
    EXPECT_LT(cancelledAt, 100);
    EXPECT_EQ(test::readFile(path), original);
    EXPECT_TRUE(session->document().RomBuffer().Modified());
    EXPECT_TRUE(windows->QOR->windowTitle().contains(QLatin1Char('*')));

    EXPECT_EQ(save(-1), 100);
    EXPECT_EQ(test::readFile(path), document().left(size));
    EXPECT_FALSE(session->document().RomBuffer().Modified());
    auto *box = windows->QOR->findChild<QProgressDialog *>(QStringLiteral("ProgressBox"));
    EXPECT_TRUE(!box || !box->isVisible());
}
