// Open and save dialogs of the program.
#include "file_dialogs.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QRegularExpression>

namespace ktm {

namespace {
FileDialogProvider &provider()
{
    // One provider shared by setFileDialogProvider and askFileName, empty until set.
    static FileDialogProvider p;
    return p;
}
} // namespace

void setFileDialogProvider(FileDialogProvider p)
{
    provider() = std::move(p);
}

// Turns alternating "name|patterns" parts into Qt's filter string, dropping an unpaired last part;
// "Data (*.bin)|*.bin;*.BIN|All|*.*" gives "Data (*.bin *.BIN);;All (*)".
QString qtFileFilter(const QString &pairs)
{
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        // The name's own trailing parenthesised list is removed so the pattern list built below is
        // not shown twice.
        name.remove(QRegularExpression(QStringLiteral("\\s*\\([^)]*\\)\\s*$")));
        QStringList patterns;
        for (QString p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            p = p.trimmed();
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");
            // Blank and repeated patterns are skipped.
            if (!p.isEmpty() && !patterns.contains(p))
                patterns << p;
        }
        filters << QStringLiteral("%1 (%2)").arg(name.trimmed(), patterns.join(QLatin1Char(' ')));
    }
    return filters.join(QStringLiteral(";;"));
}

QString askFileName(QWidget *parent, const FileDialogRequest &request)
{
    if (provider())
        return provider()(request);
    QFileDialog dlg(parent, request.title);
    // Split back so each index matches a name/pattern pair of request.filter.
    const QStringList filters = qtFileFilter(request.filter).split(QStringLiteral(";;"));
    dlg.setNameFilters(filters);
    // Index 0 is already the dialog's first filter, so only later valid indices are selected.
    if (request.selectedFilter > 0 && request.selectedFilter < filters.size())
        dlg.selectNameFilter(filters[request.selectedFilter]);
    dlg.setDefaultSuffix(request.defaultSuffix);
    if (!request.fileName.isEmpty())
        dlg.selectFile(request.fileName);
    if (request.save) {
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
    } else {
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(QFileDialog::ExistingFile);
    }
    QCheckBox *readOnly = nullptr;
    // Only open dialogs get the read-only box; the flag is reset first so a cancel leaves it
    // false.
    if (request.readOnly && !request.save) {
        *request.readOnly = false;
        // The platform's own dialog takes no extra controls: the box goes below Qt's dialog.
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        // If Qt's dialog has no grid layout, no box is added and the flag stays false.
        if (auto *grid = qobject_cast<QGridLayout *>(dlg.layout())) {
            readOnly = new QCheckBox(request.readOnlyText, &dlg);
            readOnly->setObjectName(QStringLiteral("ReadOnlyBox"));
            grid->addWidget(readOnly, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    // A cancel returns an empty name and leaves chosenFilter untouched.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    if (readOnly)
        *request.readOnly = readOnly->isChecked();
    // indexOf gives -1 if the selected filter text is not in the list.
    if (request.chosenFilter) *request.chosenFilter = int(filters.indexOf(dlg.selectedNameFilter()));
    // Both file modes pick one file, so the first selected file is the answer.
    return dlg.selectedFiles().constFirst();
}

} // namespace ktm
