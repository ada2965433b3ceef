/*
 * Puts the window's questions to the user as modal message boxes and file dialogs, each call
 * blocking until it is answered. Nothing is saved or overwritten here: the answer goes back to the
 * caller, which acts on it. Cancelling comes back as the cancel answer, false, or an empty path or
 * list.
 */
#include "ui/measurements/user_questions.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

namespace decayfit {

namespace {

const QString boxTitle = QStringLiteral("Свои измерения");

}  // namespace

UserQuestions::UnsavedAnswer DialogQuestions::askAboutUnsavedEdits(QWidget* window,
                                                                   const QString& name)
{
    QMessageBox box(
        QMessageBox::Question, boxTitle,
        QStringLiteral("В таблице «%1» есть несохранённые правки. Сохранить их?").arg(name),
        QMessageBox::NoButton, window);
    QPushButton* save = box.addButton(QStringLiteral("Сохранить"), QMessageBox::AcceptRole);
    QPushButton* discard =
        box.addButton(QStringLiteral("Не сохранять"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    // Escape and closing the box count as this button, so neither can lose the edits.
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save)
        return UnsavedAnswer::save;
    if (box.clickedButton() == discard)
        return UnsavedAnswer::discard;
    return UnsavedAnswer::cancel;
}

bool DialogQuestions::askToOverwriteChangedFile(QWidget* window, const QString& name)
{
    QMessageBox box(QMessageBox::Warning, boxTitle,
                    QStringLiteral("Файл «%1» изменился на диске после того, как окно его "
                                   "прочитало или сохранило. Записать таблицу поверх него?")
                        .arg(name),
                    QMessageBox::NoButton, window);
    QPushButton* overwrite =
        box.addButton(QStringLiteral("Записать поверх"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    // Cancel is the default here, unlike in the box for unsaved edits, so a hasty Return does not
    // overwrite the file.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == overwrite;
}

QStringList DialogQuestions::askFilesToOpen(QWidget* window, const QString& folder)
{
    return QFileDialog::getOpenFileNames(
        window, QStringLiteral("Открыть файлы отсчётов"), folder,
        QStringLiteral("Файлы отсчётов (*.txt *.dat *.csv);;Все файлы (*)"));
}

QString DialogQuestions::askFileToWrite(QWidget* window, const QString& title,
                                        const QString& suggested, const QStringList& filters)
{
    QString chosenFilter;
    QString path = QFileDialog::getSaveFileName(window, title, suggested,
                                                filters.join(QStringLiteral(";;")), &chosenFilter);
    // A name with any suffix is kept as typed, even one the filter does not list: "plot.v2" stays
    // "plot.v2".
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    // Captures the first extension in the chosen filter: "plot" with "PNG (*.png)" becomes
    // "plot.png". A filter such as "(*)" has none to capture, so the name is returned unchanged.
    static const QRegularExpression extension(QStringLiteral("\\*(\\.\\w+)"));
    const QRegularExpressionMatch match = extension.match(chosenFilter);
    return match.hasMatch() ? path + match.captured(1) : path;
}

void DialogQuestions::tellFailure(QWidget* window, const QString& text)
{
    QMessageBox::warning(window, boxTitle, text);
}

}  // namespace decayfit
