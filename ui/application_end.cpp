#include "application_end.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "application_title.h"

namespace decayfit {

void ApplicationEnd::showFatalError(QWidget* parent, const QString& text)
{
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
