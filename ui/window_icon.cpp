#include "ui/window_icon.h"

#include <QString>

namespace decayfit {

QIcon windowIcon()
{
    // The sizes the package installs; the same pictures as the theme's.
    QIcon embedded;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        embedded.addFile(QStringLiteral(":/icons/decayfit-%1.png").arg(size), QSize(size, size));
    return QIcon::fromTheme(QStringLiteral("decayfit"), embedded);
}

}  // namespace decayfit
