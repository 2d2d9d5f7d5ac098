/*
 * Puts the wizard's prompts on screen as modal Qt dialogs: each call returns only once the user
 * has answered, so a caller can act on the result in its next line. The file chooser passes its
 * filter text through ToQtFileFilter first, since Qt expects another notation.
 */
#include "QtWizardPrompts.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStringList>

void QtWizardPrompts::ShowError(QWidget* owner, const QString& text, const QString& caption) {
    QMessageBox::critical(owner, caption, text);
}

void QtWizardPrompts::ShowInformation(QWidget* owner, const QString& text, const QString& caption) {
    QMessageBox::information(owner, caption, text);
}

bool QtWizardPrompts::AskYesNo(QWidget* owner, const QString& text, const QString& caption) {
    // No is preselected, and closing the box counts as No, so only a deliberate Yes gives true.
    return QMessageBox::question(owner, caption, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

std::optional<QString> QtWizardPrompts::ChooseExecutable(const ChooserSetup& setup) {
    QFileDialog chooser(nullptr, setup.title, setup.directory, ToQtFileFilter(setup.filter));
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setFileMode(QFileDialog::ExistingFile);  // path and file must exist
    chooser.setSizeGripEnabled(true);
    if (!setup.fileName.isEmpty()) chooser.selectFile(setup.fileName);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return chooser.selectedFiles().first();
}

QString ToQtFileFilter(const QString& pairs) {
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    const QStringList fields = pairs.split(QLatin1Char('|'));
    QStringList filters;
    // Fields are taken two at a time: a last description without patterns is dropped, and an empty
    // text gives an empty filter.
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
        QString description = fields[i];
        // The patterns are appended again below; left in, "Setup Files (*.exe)|*.exe" would come
        // out as "Setup Files (*.exe) (*.exe)".
        description.remove(trailingPatterns);
        QStringList patterns = fields[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
        }
        filters << QStringLiteral("%1 (%2)").arg(description.trimmed(), patterns.join(' '));
    }
    return filters.join(QStringLiteral(";;"));
}
