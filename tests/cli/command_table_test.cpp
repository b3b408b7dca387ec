// ktm's help, parser and bash completion: what the help lists is what the completion offers and what
// the parser takes, the values the completion offers work, and the tool's own options.
#include "cli/command_table.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ktm;

namespace {


// What bash's completion offers for the command line `words` (the last word is the one being
// completed), with the script ktm prints, run in `dir`.
QStringList complete(const QStringList &words, const QString &dir)
{
    // The script is written again from the tool's own --completion output on every call, so each
    // case runs against what the current build prints.
    const QString script = dir + QStringLiteral("/ktm-completion.bash");
    test::writeFile(script, test::runTool({QStringLiteral("--completion"), QStringLiteral("bash")}).out.toUtf8());
    QProcess bash;
    bash.setWorkingDirectory(dir);
    // The script path goes in as $0 and the words as $1 onward, so COMP_WORDS holds the words and
    // COMP_CWORD points at the last one. For example, ktm, sheet and "-" give COMP_CWORD 2. --norc
    // and --noprofile keep the user's shell setup out of the result. A script that cannot be
    // sourced exits with 9. Each COMPREPLY entry is printed on a line of its own.
    bash.start(QStringLiteral("bash"),
               QStringList{QStringLiteral("--norc"), QStringLiteral("--noprofile"), QStringLiteral("-c"),
                           QStringLiteral("source \"$0\" || exit 9; COMP_WORDS=(\"$@\"); "
                                          "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _ktm; "
                                          "printf '%s\\n' \"${COMPREPLY[@]}\""),
                           script} +
                   words);
    // A run longer than ten seconds, or any nonzero exit (9 included), records a failure and
    // returns an empty list, so the caller's comparison fails as well.
    if (!bash.waitForFinished(10000) || bash.exitCode() != 0) {
        ADD_FAILURE() << "bash failed: " << bash.readAllStandardError().toStdString();
        return {};
    }
    // Empty lines are dropped, so an empty COMPREPLY gives an empty list. Sorting makes the result
    // comparable with QMap keys, which come out sorted, and with the expected lists, which are
    // written in sorted order.
    QStringList offered = QString::fromUtf8(bash.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    offered.sort();
    return offered;
}

// The option lines of a help text ("  -h, --help  ...", "  --format NAME  ..."): each name, and
// whether the help shows a value after it.
QMap<QString, bool> helpOptions(const QString &help)
{
    QMap<QString, bool> options;
    // Keeps the text after the first "Options:" line up to the first blank line. Help without an
    // Options section gives an empty section and so an empty map.
    const QString section = help.section(QStringLiteral("Options:\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
    // Capture 1 is an optional short form such as "-h, ", capture 2 the long name, and capture 3
    // one optional word after it. Two spaces or the line end must follow. For example, "  --format
    // NAME  pick the format" gives "", "--format" and " NAME".
    static const QRegularExpression line(QStringLiteral("^  ((?:-[a-z], )?)(--[a-z-]+)( [^ ]+)?(?:  |$)"));
    for (const QString &l : section.split(QLatin1Char('\n'))) {
        const auto m = line.match(l);
        if (!m.hasMatch())
            continue;
        // Only one word counts as the value, because the description is set off by two spaces; "
        // -h, --help  show this" therefore maps --help to false.
        const bool value = !m.captured(3).isEmpty();
        options[m.captured(2)] = value;
        // left(2) cuts "-h, " down to "-h", which gets the same value flag as its long form.
        if (!m.captured(1).isEmpty())
            options[m.captured(1).left(2)] = value;
    }
    return options;
}

} // namespace

// For ktm itself and every command: the options the help lists are those the completion offers after
// "-", and the parser takes each of them with a value exactly when the help shows one.
TEST(CommandTable, HelpCompletionAndParserAgree)
{
    QTemporaryDir dir;
    struct Scope {
        QString command; // empty: ktm itself
        QString help;
    };
    // The first scope is ktm itself with its top-level help. Each command in the table adds a
    // scope holding its own --help output.
    QList<Scope> scopes{{QString(), test::runTool({QStringLiteral("--help")}).out}};
    for (const cli::Command *c : cli::commands())
        scopes.append({QLatin1String(c->name), test::runTool({QLatin1String(c->name), QStringLiteral("--help")}).out});
    // At least one command must exist, or only the top level would be checked.
    ASSERT_GE(scopes.size(), 2);

    for (const Scope &scope : scopes) {
        SCOPED_TRACE(scope.command.toStdString());
        const QMap<QString, bool> listed = helpOptions(scope.help);
        ASSERT_TRUE(listed.contains(QStringLiteral("--help"))) << qPrintable(scope.help);
        QStringList words{QStringLiteral("ktm")};
        if (!scope.command.isEmpty())
            words << scope.command;
        // The options the help lists, as sorted map keys, must equal what bash offers after a lone
        // "-".
        EXPECT_EQ(complete(words + QStringList{QStringLiteral("-")}, dir.path()), QStringList(listed.keys()));

        // ktm itself has no table entry to parse against, so its scope stops after the completion
        // check.
        if (scope.command.isEmpty())
            continue;
        const cli::Command &command = *cli::findCommand(scope.command);
        // Builds the smallest otherwise valid command line: "x" for an operand, then each required
        // option followed by "v". A command with an operand and a required --format gives x
        // --format v.
        QStringList required;
        if (command.operand)
            required << QStringLiteral("x");
        for (const cli::Option &o : command.options)
            if (o.required)
                required << QLatin1String(o.name) << QStringLiteral("v");
        // Each listed option goes last, followed by "v" when the help shows a value. The last
        // parsed option must then take a value exactly when the help says so. A UsageError means
        // the parser refused an option the help lists.
        for (auto it = listed.begin(); it != listed.end(); ++it) {
            QStringList args = required;
            args << it.key();
            if (it.value())
                args << QStringLiteral("v");
            try {
                const cli::ParsedArguments parsed = cli::parseArguments(command, args);
                EXPECT_EQ(parsed.options.last().option->takesValue(), it.value()) << qPrintable(it.key());
            } catch (const cli::UsageError &e) {
                ADD_FAILURE() << qPrintable(it.key()) << ": " << qPrintable(e.message);
            }
        }
        // The usage line names every option too.
        for (const cli::Option &o : command.options)
            EXPECT_TRUE(cli::usage(command).contains(QLatin1String(o.name))) << o.name;
    }
}

// Commands, option values and files as bash completes them; every value offered for --format,
// --slots and --tile-size is one `ktm sheet` takes.
TEST(CommandTable, CompletionOffersWhatTheCommandsTake)
{
    QTemporaryDir dir;
    const QString rom = dir.filePath(QStringLiteral("game.nes"));
    // game.nes and pal.act give file completion something to match for "ga" and "p".
    test::writeFile(rom, QByteArray(64, '\x55'));
    test::writeFile(dir.filePath(QStringLiteral("pal.act")), QByteArray(768, '\x10'));
    const QString sheet = QStringLiteral("sheet");

    // The last word is the one being completed, and an empty string completes an empty word. After
    // --offset nothing is offered. After "--o" only the options with that prefix are offered.
    struct Case {
        QStringList words;
        QStringList expected;
    } cases[] = {
        {{QStringLiteral("ktm"), QStringLiteral("sh")}, {sheet}},
        {{QStringLiteral("ktm"), QStringLiteral("--completion"), QString()}, {QStringLiteral("bash")}},
        {{QStringLiteral("ktm"), sheet, QStringLiteral("ga")}, {QStringLiteral("game.nes")}},
        {{QStringLiteral("ktm"), sheet, QStringLiteral("game.nes"), QStringLiteral("--palette"), QStringLiteral("p")},
         {QStringLiteral("pal.act")}},
        {{QStringLiteral("ktm"), sheet, QStringLiteral("game.nes"), QStringLiteral("--offset"), QString()}, {}},
        {{QStringLiteral("ktm"), sheet, QStringLiteral("game.nes"), QStringLiteral("--format"), QStringLiteral("sn")},
         {QStringLiteral("snes"), QStringLiteral("snes3"), QStringLiteral("snes4"), QStringLiteral("snes8"),
          QStringLiteral("snesm")}},
        {{QStringLiteral("ktm"), sheet, QStringLiteral("--format"), QStringLiteral("nes"), QStringLiteral("--o")},
         {QStringLiteral("--offset"), QStringLiteral("--out")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(complete(c.words, dir.path()), c.expected) << qPrintable(c.words.join(QLatin1Char(' ')));

    // Every offered value renders (the variable-size format takes every offered tile size).
    const QStringList base{QStringLiteral("ktm"), sheet, QStringLiteral("game.nes")};
    // Every value completion offers for each option is then rendered by ktm sheet. --slots and
    // --tile-size also get --format nes.
    struct ValueCase {
        QString option;
        QStringList otherArgs;
    } values[] = {
        {QStringLiteral("--format"), {}},
        {QStringLiteral("--slots"), {QStringLiteral("--format"), QStringLiteral("nes")}},
        {QStringLiteral("--tile-size"), {QStringLiteral("--format"), QStringLiteral("nes")}},
    };
    for (const ValueCase &v : values) {
        // An empty last word asks for all the option's values.
        const QStringList offered = complete(base + QStringList{v.option, QString()}, dir.path());
        EXPECT_FALSE(offered.isEmpty()) << qPrintable(v.option);
        for (const QString &value : offered) {
            // Each run renders game.nes into o.png in the temporary directory and must exit with
            // 0; stderr is shown on failure.
            const test::ToolResult r = test::runTool(QStringList{sheet, rom, v.option, value} + v.otherArgs +
                                    QStringList{QStringLiteral("--out"), dir.filePath(QStringLiteral("o.png"))});
            EXPECT_EQ(r.code, 0) << qPrintable(v.option) << ' ' << qPrintable(value) << ": " << qPrintable(r.err);
        }
    }
}

TEST(CommandTable, ToolOptionsAndErrors)
{
    test::ToolResult r = test::runTool({QStringLiteral("--version")});
    EXPECT_EQ(r.code, 0);
    // The version line must be exactly "ktm " and the application version, plus a newline.
    EXPECT_EQ(r.out, QStringLiteral("ktm %1\n").arg(QCoreApplication::applicationVersion()));

    r = test::runTool({QStringLiteral("--help")});
    EXPECT_EQ(r.code, 0);
    // The top-level help must name each command in the table, indented by two spaces and followed
    // by a space.
    for (const cli::Command *c : cli::commands())
        EXPECT_TRUE(r.out.contains(QStringLiteral("  %1 ").arg(QLatin1String(c->name)))) << qPrintable(r.out);

    // The bash script must register _ktm as the completion function for ktm.
    EXPECT_TRUE(test::runTool({QStringLiteral("--completion"), QStringLiteral("bash")}).out.contains(QStringLiteral("complete -F _ktm ktm")));

    // Each bad line must exit with 2, write nothing to stdout, and contain the given text on
    // stderr. The texts are substrings, so for zsh only the quoted value is checked.
    struct Bad {
        QStringList args;
        QString message;
    } bad[] = {
        {{}, QStringLiteral("usage: ktm COMMAND")},
        {{QStringLiteral("paint")}, QStringLiteral("unknown command: paint")},
        {{QStringLiteral("--completion")}, QStringLiteral("--completion needs a value")},
        {{QStringLiteral("--completion"), QStringLiteral("zsh")}, QStringLiteral("\"zsh\"")},
        {{QStringLiteral("--colour")}, QStringLiteral("unknown option: --colour")},
        {{QStringLiteral("--version"), QStringLiteral("--help")}, QStringLiteral("give one of")},
        {{QStringLiteral("sheet"), QStringLiteral("a.nes"), QStringLiteral("--out"), QStringLiteral("o.png")},
         QStringLiteral("missing --format")},
        {{QStringLiteral("sheet"), QStringLiteral("a.nes"), QStringLiteral("b.nes")}, QStringLiteral("unexpected argument: b.nes")},
    };
    for (const Bad &b : bad) {
        r = test::runTool(b.args);
        EXPECT_EQ(r.code, 2) << qPrintable(b.args.join(QLatin1Char(' ')));
        EXPECT_TRUE(r.err.contains(b.message)) << qPrintable(r.err);
        EXPECT_TRUE(r.out.isEmpty());
    }
}
