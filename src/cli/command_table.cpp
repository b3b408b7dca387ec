// The commands and options of ktm as one table, and the help, parser and completion made from it.
#include "command_table.h"

#include "picture_commands.h"
#include "sheet_command.h"
#include "search_commands.h"
#include "text_commands.h"

#include <QRegularExpression>
#include <algorithm>

namespace ktm::cli {

namespace {

// The words offered when completing the value of --completion; runKtm accepts only "bash" whatever
// this list holds.
QStringList shells() { return {QStringLiteral("bash")}; }

// Every command takes it; the command's help lists it last.
const Option kHelp{"--help", "-h", nullptr, "print this help", ValueKind::None, nullptr, false};

// ktm's own options; --help first, as ktm --help lists them.
const Option kGlobalOptions[] = {
    kHelp,
    {"--version", nullptr, nullptr, "print the version", ValueKind::None, nullptr, false},
    {"--completion", nullptr, "SHELL", "print the completion script for SHELL (bash)", ValueKind::Word, shells, false},
};

// ktm itself, as a command without a name: its options are the global ones.
const Command kGlobal{"", "", nullptr, ValueKind::None, kGlobalOptions, nullptr, nullptr};

// This order is the order of the Commands list in mainHelp, of the completion script's arms, and
// of the search in findCommand.
const Command *const kCommands[] = {&sheetCommand(),     &convertCommand(),   &renderCommand(), &extractCommand(),
                                    &insertCommand(),    &relsearchCommand(), &findBytesCommand()};

// Compares names rather than addresses, so a command that declares its own "--help" entry is
// treated as asking for help just like kHelp.
bool isHelp(const Option &o) { return QLatin1String(o.name) == QLatin1String(kHelp.name); }

// An option of the command by its long or short name; --help is every command's.
const Option *findOption(std::span<const Option> options, const QString &name)
{
    // The command's own options are searched first, so a command that defines "-h" or "--help"
    // itself shadows the shared kHelp entry.
    for (const Option &o : options)
        if (name == QLatin1String(o.name) || (o.shortName && name == QLatin1String(o.shortName)))
            return &o;
    if (name == QLatin1String(kHelp.name) || name == QLatin1String(kHelp.shortName))
        return &kHelp;
    return nullptr;
}

// The options as `--help` shows them and the completion offers them, --help included once.
QList<const Option *> listedOptions(const Command &command)
{
    QList<const Option *> list;
    for (const Option &o : command.options)
        list << &o;
    // kHelp is appended only when no option is already named "--help", so the help list and the
    // completion never show it twice.
    if (std::none_of(list.begin(), list.end(), [](const Option *o) { return isHelp(*o); }))
        list << &kHelp;
    return list;
}

QString optionTerm(const Option &o)
{
    QString t = o.shortName ? QStringLiteral("%1, %2").arg(QLatin1String(o.shortName), QLatin1String(o.name))
                            : QLatin1String(o.name);
    if (o.valueName)
        t += QLatin1Char(' ') + QLatin1String(o.valueName);
    return t;
}

// Every term is padded to the longest one, capped at 26 columns; a longer term, such as a
// 30-character "-o, --output FILE", gets its own line and its help goes on the next line under the
// help column.
QString optionList(const Command &command)
{
    const QList<const Option *> list = listedOptions(command);
    constexpr int kMaxTerm = 26;
    int width = 0;
    for (const Option *o : list)
        width = std::max(width, int(optionTerm(*o).size()));
    width = std::min(width, kMaxTerm);
    QString t = QStringLiteral("Options:\n");
    for (const Option *o : list) {
        const QString term = optionTerm(*o);
        if (term.size() > width)
            t += QStringLiteral("  %1\n  %2  %3\n").arg(term, QString(width, QLatin1Char(' ')), QLatin1String(o->help));
        else
            t += QStringLiteral("  %1  %2\n").arg(term.leftJustified(width), QLatin1String(o->help));
    }
    return t;
}

// A word the completion script may hold unquoted inside single quotes.
bool plainWord(const QString &w)
{
    // Compiled once and shared by every call.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._+-]+$"));
    return plain.match(w).hasMatch();
}

// Words that are not plain are dropped rather than quoted, so no word can break out of the
// single-quoted compgen -W list.
QString wordList(const QStringList &words)
{
    QStringList plain;
    for (const QString &w : words)
        if (plainWord(w))
            plain << w;
    return plain.join(QLatin1Char(' '));
}

// The `case "$prev"` arms that complete option values, and the options offered after "-".
void completionArms(const Command &command, QString &valueArms, QStringList &names)
{
    // All file-valued options share one arm joined with "|", as do all number-valued ones; each
    // Word option gets its own arm because its word list differs.
    QStringList fileOptions, numberOptions;
    for (const Option *o : listedOptions(command)) {
        if (o->shortName)
            names << QLatin1String(o->shortName);
        names << QLatin1String(o->name);
        switch (o->kind) {
        case ValueKind::None:
            break;
        case ValueKind::File:
        case ValueKind::NewFile:
            fileOptions << QLatin1String(o->name);
            break;
        case ValueKind::Number:
            numberOptions << QLatin1String(o->name);
            break;
        case ValueKind::Word:
            // A Word option with no words callback yields an empty list, so compgen offers nothing
            // for its value.
            valueArms += QStringLiteral("            %1) COMPREPLY=($(compgen -W '%2' -- \"$cur\")); return ;;\n")
                             .arg(QLatin1String(o->name), wordList(o->words ? o->words() : QStringList()));
            break;
        }
    }
    if (!fileOptions.isEmpty())
        valueArms += QStringLiteral("            %1) _ktm_files \"$cur\"; return ;;\n").arg(fileOptions.join(QLatin1Char('|')));
    // A number value has nothing to complete, so its arm returns with no reply instead of falling
    // through to offer option names.
    if (!numberOptions.isEmpty())
        valueArms += QStringLiteral("            %1) return ;;\n").arg(numberOptions.join(QLatin1Char('|')));
}

} // namespace

std::span<const Command *const> commands() { return kCommands; }

std::span<const Option> globalOptions() { return kGlobalOptions; }

const Option &helpOption() { return kHelp; }

const Command *findCommand(const QString &name)
{
    for (const Command *c : kCommands)
        if (name == QLatin1String(c->name))
            return c;
    return nullptr;
}

QString usage(const Command &command)
{
    // Lines wrap at 100 columns and each continuation line is indented by the width of "usage: ktm
    // NAME". Because a wrap needs more than the lead on the current line, every line holds at
    // least one part, so a part longer than the width still stands alone on its line.
    const QString lead = QStringLiteral("usage: ktm %1").arg(QLatin1String(command.name));
    QStringList parts;
    if (command.operand)
        parts << QLatin1String(command.operand);
    if (command.secondOperand)
        parts << QLatin1String(command.secondOperand);
    for (const Option &o : command.options) {
        QString part = QLatin1String(o.name);
        if (o.valueName)
            part += QLatin1Char(' ') + QLatin1String(o.valueName);
        parts << (o.required ? part : QStringLiteral("[%1]").arg(part));
    }
    constexpr int kWidth = 100;
    QString text = lead, line = lead;
    for (const QString &part : parts) {
        if (line.size() + 1 + part.size() > kWidth && line.size() > lead.size()) {
            text += QLatin1Char('\n') + QString(lead.size(), QLatin1Char(' '));
            line = QString(lead.size(), QLatin1Char(' '));
        }
        text += QLatin1Char(' ') + part;
        line += QLatin1Char(' ') + part;
    }
    return text;
}

QString commandHelp(const Command &command)
{
    // Capitalised and given a full stop for the help page; mainHelp prints the summary unchanged
    // after the padded name.
    QString summary = QLatin1String(command.summary);
    if (!summary.isEmpty())
        summary[0] = summary[0].toUpper();
    QString t = usage(command) + QStringLiteral("\n\n") + summary + QStringLiteral(".\n\n") + optionList(command);
    if (command.moreHelp)
        t += QLatin1Char('\n') + command.moreHelp();
    return t;
}

QString mainHelp()
{
    // Names are padded to the longest command name so the summaries line up in one column.
    QString t = QStringLiteral("usage: ktm COMMAND [ARGS...]\n       ktm --completion bash\n\nCommands:\n");
    int width = 0;
    for (const Command *c : kCommands)
        width = std::max(width, int(qstrlen(c->name)));
    for (const Command *c : kCommands)
        t += QStringLiteral("  %1  %2 (ktm %3 --help)\n")
                 .arg(QString::fromLatin1(c->name).leftJustified(width), QLatin1String(c->summary), QLatin1String(c->name));
    return t + QLatin1Char('\n') + optionList(kGlobal);
}

QString bashCompletion()
{
    QStringList commandNames;
    for (const Command *c : kCommands)
        commandNames << QLatin1String(c->name);

    QString globalArms;
    QStringList globalNames;
    // ktm itself is completed as the unnamed command, so its option names and value arms come from
    // the same code as any command's.
    completionArms(kGlobal, globalArms, globalNames);

    QString t = QStringLiteral(
        "# bash completion for ktm, the command-line tool of Korvel Tile Mapper.\n"
        "# Made by `ktm --completion bash` from the table its help is made from.\n"
        "_ktm_files()\n"
        "{\n"
        "    local IFS=$'\\n'\n"
        "    compopt -o filenames 2>/dev/null\n"
        "    COMPREPLY=($(compgen -f -- \"$1\"))\n"
        "}\n"
        "\n"
        "_ktm()\n"
        "{\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    local command= i\n"
        "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        "        case ${COMP_WORDS[i]} in\n");
    // Scans the words before the cursor, and the first one equal to a command name picks the
    // command; with none found, command stays empty and the '' arm below runs.
    t += QStringLiteral("            %1) command=${COMP_WORDS[i]}; break ;;\n").arg(commandNames.join(QLatin1Char('|')));
    t += QStringLiteral("        esac\n"
                        "    done\n"
                        "    case $command in\n"
                        "    '')\n"
                        "        case $prev in\n");
    t += globalArms;
    // Before a command is chosen, both the command names and the global options are offered.
    t += QStringLiteral("        esac\n"
                        "        COMPREPLY=($(compgen -W '%1' -- \"$cur\"))\n"
                        "        ;;\n")
             .arg((commandNames + globalNames).join(QLatin1Char(' ')));
    for (const Command *c : kCommands) {
        QString arms;
        QStringList names;
        completionArms(*c, arms, names);
        t += QStringLiteral("    %1)\n").arg(QLatin1String(c->name));
        if (!arms.isEmpty())
            t += QStringLiteral("        case $prev in\n") + arms + QStringLiteral("        esac\n");
        const QString offerOptions = QStringLiteral("COMPREPLY=($(compgen -W '%1' -- \"$cur\"))").arg(names.join(QLatin1Char(' ')));
        // When the command's operand is a file, a word starting with "-" completes to option names
        // and any other word to file names.
        if (c->operand && (c->operandKind == ValueKind::File || c->operandKind == ValueKind::NewFile))
            t += QStringLiteral("        if [[ $cur == -* ]]; then\n"
                                "            %1\n"
                                "        else\n"
                                "            _ktm_files \"$cur\"\n"
                                "        fi\n")
                     .arg(offerOptions);
        else
            t += QStringLiteral("        %1\n").arg(offerOptions);
        t += QStringLiteral("        ;;\n");
    }
    t += QStringLiteral("    esac\n"
                        "}\n"
                        "complete -F _ktm ktm\n");
    return t;
}

// Options and operands may come in any order: the first argument that is no option fills the
// operand and the next one fills the second operand. A value is taken verbatim from the argument
// after its option, even when it starts with "-".
ParsedArguments parseArguments(const Command &command, const QStringList &args)
{
    ParsedArguments parsed;
    bool operandSeen = false, secondSeen = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Names that start with "-" but are no option of the command are operands, as "-" is.
        const Option *o = a.startsWith(QLatin1Char('-')) ? findOption(command.options, a) : nullptr;
        // A single-dash word that matches no option, such as "-" or "-5", falls through as an
        // operand, but an unknown "--" word is always an error.
        if (!o && a.startsWith(QLatin1String("--")))
            throw UsageError{QStringLiteral("unknown option: %1").arg(a)};
        if (o) {
            QString value;
            if (o->takesValue()) {
                if (i + 1 >= args.size())
                    throw UsageError{QStringLiteral("%1 needs a value").arg(a)};
                value = args[++i];
            }
            // A repeated option is appended each time, so later code sees every occurrence in
            // order.
            parsed.options.append({o, value});
        } else if (command.operand && !operandSeen) {
            parsed.operand = a;
            operandSeen = true;
        } else if (command.secondOperand && !secondSeen) {
            parsed.secondOperand = a;
            secondSeen = true;
        } else {
            throw UsageError{QStringLiteral("unexpected argument: %1").arg(a)};
        }
    }
    // A request for help needs nothing else.
    if (std::any_of(parsed.options.begin(), parsed.options.end(), [](const ParsedOption &p) { return isHelp(*p.option); }))
        return parsed;
    // Every missing operand and required option is reported in one message, for example "missing
    // FILE, --out".
    QStringList missing;
    if (command.operand && !operandSeen)
        missing << QLatin1String(command.operand);
    if (command.secondOperand && !secondSeen)
        missing << QLatin1String(command.secondOperand);
    for (const Option &o : command.options)
        if (o.required && std::none_of(parsed.options.begin(), parsed.options.end(),
                                       [&](const ParsedOption &p) { return p.option == &o; }))
            missing << QLatin1String(o.name);
    if (!missing.isEmpty())
        throw UsageError{QStringLiteral("missing %1").arg(missing.join(QStringLiteral(", ")))};
    return parsed;
}

// Returns the process exit status: 2 for a usage error or no arguments, 0 for a global option
// handled here, otherwise whatever the command's run returns.
int runKtm(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (args.isEmpty()) {
        err << mainHelp();
        return 2;
    }
    // A first word not starting with "-" must be a command name, and the rest goes to that
    // command, so global options are recognised only when no command is given.
    if (!args.first().startsWith(QLatin1Char('-'))) {
        if (const Command *c = findCommand(args.first()))
            return c->run(args.mid(1), out, err);
        err << "ktm: unknown command: " << args.first() << "\nusage: ktm COMMAND [ARGS...] (see ktm --help)\n";
        return 2;
    }
    try {
        const ParsedArguments parsed = parseArguments(kGlobal, args);
        // Exactly one global option is allowed, so "ktm --help --version" is an error; kGlobal has
        // no operand, so any plain word after a global option already failed in parseArguments.
        if (parsed.options.size() != 1)
            throw UsageError{QStringLiteral("give one of --help, --version, --completion SHELL")};
        const ParsedOption &p = parsed.options.first();
        const QLatin1String name(p.option->name);
        if (name == QLatin1String("--help")) {
            out << mainHelp();
        } else if (name == QLatin1String("--version")) {
            out << "ktm " << KTM_VERSION << '\n';
        } else if (name == QLatin1String("--completion")) {
            // Only bash is supported here; the shells() list serves completion and is not
            // consulted by this check.
            if (p.value != QLatin1String("bash"))
                throw UsageError{QStringLiteral("no completion for the shell \"%1\" (only bash)").arg(p.value)};
            out << bashCompletion();
        }
        return 0;
    } catch (const UsageError &e) {
        err << "ktm: " << e.message << "\nusage: ktm COMMAND [ARGS...] (see ktm --help)\n";
        return 2;
    }
}

} // namespace ktm::cli
