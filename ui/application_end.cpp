#include "ui/application_end.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <cstdio>

#include "ui/application_title.h"

namespace decayfit {

void ApplicationEnd::showFatalError(QWidget* parent, const QString& text)
{
    // Also on standard error, for whoever started the program from a terminal.
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(applicationTitle), text,
                    QMessageBox::Ok, parent);
    box.exec();
}

void ApplicationEnd::end(int status)
{
    status_ = status;
    QCoreApplication::exit(status);
}

}  // namespace decayfit
