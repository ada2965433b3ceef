#include "ui/user_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace decayfit {

namespace {

// Where the installed sample files are looked for: beside the program's
// data (../share/decayfit from its folder), then the XDG data folders.
QString installedSampleFile(const QString& name)
{
    const QString beside =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/decayfit/") + name;
    if (QFileInfo(beside).isFile())
        return QFileInfo(beside).canonicalFilePath();
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                  QStringLiteral("decayfit/") + name);
}

}  // namespace

QString enterUserFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        return QStringLiteral("папку документов пользователя узнать нельзя");
    const QString folder = QDir(documents).filePath(QStringLiteral("decayfit"));
    if (!QDir().mkpath(folder))
        return QStringLiteral("папку «%1» создать нельзя").arg(folder);
    for (const char* name : {"input_ba.txt", "input_p.txt"}) {
        const QString target = QDir(folder).filePath(QString::fromLatin1(name));
        // Whatever stands there (the user's own data, or a folder) is left alone.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            continue;
        const QString source = installedSampleFile(QString::fromLatin1(name));
        if (source.isEmpty())
            continue;  // a run then says that the file is missing, and where
        if (!QFile::copy(source, target))
            return QStringLiteral("файл «%1» скопировать в папку «%2» нельзя").arg(source, folder);
        // The copy is the user's to edit, whatever the installed file's mode.
        QFile::setPermissions(
            target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    if (!QDir::setCurrent(folder))
        return QStringLiteral("в папку «%1» перейти нельзя").arg(folder);
    return {};
}

}  // namespace decayfit
