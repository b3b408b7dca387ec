// The program's command line: its options, the file arguments as typed (even those that look like
// Qt's own options), and the command line's print, run as the user runs the program.
#include "app/command_line.h"
#include "support/test_support.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

using namespace ktm;

namespace {

TEST(CommandLine, FileArgumentsAreKeptAsTypedAndDoubleDashEndsOptions)
{
    const struct {
        std::vector<const char *> argv; // without the program's name
        bool help, version;
        QStringList args;
    } cases[] = {
        {{"-reverse"}, false, false, {QStringLiteral("-reverse")}},
        {{"-platform", "/p"}, false, false, {QStringLiteral("-platform"), QStringLiteral("/p")}},
        {{"-style=fusion", "-qwindowgeometry"}, false, false, {QStringLiteral("-style=fusion"), QStringLiteral("-qwindowgeometry")}},
        {{"--", "--help"}, false, false, {QStringLiteral("--help")}},
        {{"--", "--"}, false, false, {QStringLiteral("--")}},
        {{"rom.nes", "--", "-h"}, false, false, {QStringLiteral("rom.nes"), QStringLiteral("-h")}},
        {{"--help"}, true, false, {}},
        {{"-h"}, true, false, {}},
        {{"--version"}, false, true, {}},
        {{"игра.nes", "/p"}, false, false, {QStringLiteral("игра.nes"), QStringLiteral("/p")}},
        {{}, false, false, {}},
    };
    for (const auto &c : cases) {
        std::vector<const char *> argv{"korvel-tile-mapper"};
        argv.insert(argv.end(), c.argv.begin(), c.argv.end());
        SCOPED_TRACE(testing::Message() << argv.size() - 1 << " arguments, first " << (argv.size() > 1 ? argv[1] : ""));
        const TCommandLine line = parseCommandLine(int(argv.size()), argv.data());
        EXPECT_EQ(line.help, c.help);
        EXPECT_EQ(line.version, c.version);
        EXPECT_EQ(line.args, c.args);
    }
}

// Runs the program in `dir` with `args`; returns its exit code and its error output.
std::pair<int, QString> runProgram(const QString &dir, const QStringList &args)
{
    QProcess program;
    program.setWorkingDirectory(dir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KTM_SETTINGS"), dir + QStringLiteral("/settings.ini"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(KTM_GUI_PROGRAM), args);
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished();
        return {-1, QStringLiteral("did not end")};
    }
    return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -2,
            QString::fromLocal8Bit(program.readAllStandardError())};
}

// The offscreen platform has no printer: "/p" cannot print, says why and fails, whatever the file is
// called. A file named like one of Qt's options reaches the program as that file.
TEST(CommandLinePrint, FailsWithTheReasonForFilesNamedLikeQtOptions)
{
    QTemporaryDir dir;
    for (const QString &name : {QStringLiteral("rom.nes"), QStringLiteral("-reverse"), QStringLiteral("-platform")}) {
        SCOPED_TRACE(name.toStdString());
        test::writeFile(dir.filePath(name), QByteArray(300, 'r'));
        const auto [code, err] = runProgram(dir.path(), {name, QStringLiteral("/p")});
        EXPECT_EQ(code, 1) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("Cannot print %1: no printer is available.").arg(name))) << err.toStdString();
    }
    // After "--" even "--help" is a file.
    test::writeFile(dir.filePath(QStringLiteral("--help")), QByteArray(10, 'h'));
    const auto [code, err] = runProgram(dir.path(), {QStringLiteral("--"), QStringLiteral("--help"), QStringLiteral("/p")});
    EXPECT_EQ(code, 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Cannot print --help: "))) << err.toStdString();
    // A file that is not there is said too.
    const auto [missingCode, missingErr] = runProgram(dir.path(), {QStringLiteral("missing.nes"), QStringLiteral("/p")});
    EXPECT_EQ(missingCode, 1);
    EXPECT_TRUE(missingErr.contains(QStringLiteral("missing.nes"))) << missingErr.toStdString();
}

} // namespace
