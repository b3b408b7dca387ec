// The commands and options of ktm as one table: the help texts, the argument parser and the shell
// completion script are all made from it, so they cannot disagree.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <span>

namespace ktm::cli {

// What an option's value (or a command's operand) is; the completion script offers values by it.
enum class ValueKind {
    None,    // a switch: the option takes no value
    File,    // a file that exists
    NewFile, // a file to write
    Word,    // one of the option's words
    Number,  // a number: nothing to offer
};

struct Option {
    const char *name;                  // "--format"
    const char *shortName;             // "-h", or nullptr
    const char *valueName;             // "NAME" in the usage line, or nullptr for a switch
    const char *help;                  // one line for the option list
    ValueKind kind;
    QStringList (*words)();            // the values offered for ValueKind::Word, else nullptr
    bool required;

    bool takesValue() const { return kind != ValueKind::None; }
};

struct Command {
    const char *name;                  // "sheet"
    const char *summary;               // one line for the command list
    const char *operand;               // "FILE": the one operand the command takes, or nullptr
    ValueKind operandKind;
    std::span<const Option> options;   // --help comes with every command and is not listed here
    QString (*moreHelp)();             // text after the option list, or nullptr
    int (*run)(const QStringList &args, QTextStream &out, QTextStream &err);
    const char *secondOperand = nullptr; // "TEXT": a second operand after the first, or nullptr
};

// Every command, in the order the help lists them.
std::span<const Command *const> commands();
// The options of ktm itself (before any command).
std::span<const Option> globalOptions();
// The switch every command takes.
const Option &helpOption();

const Command *findCommand(const QString &name);

// "usage: ktm sheet FILE --format NAME [--offset N] ...", wrapped under its first word.
QString usage(const Command &command);
// The command's --help: usage, options, then its further text.
QString commandHelp(const Command &command);
// ktm --help: usage, commands and options.
QString mainHelp();
// The bash completion script (for `complete -F`).
QString bashCompletion();

// An argument error: the message, without the command's name or usage.
struct UsageError {
    QString message;
};

struct ParsedOption {
    const Option *option;
    QString value;
};
struct ParsedArguments {
    QList<ParsedOption> options; // in the order given
    QString operand;
    QString secondOperand;
};

// Splits `args` by the command's options: every option known, every value present, at most one
// operand. Required options are checked here too. Throws UsageError.
ParsedArguments parseArguments(const Command &command, const QStringList &args);

// The whole tool: runs `args` (without the program name). Returns the exit code.
int runKtm(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace ktm::cli
