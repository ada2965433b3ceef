/*
 * Reads and writes whole files, and finds open ones through the descriptor folder, which has a
 * symbolic link for each descriptor of the process. Where that folder is missing,
 * isOpenInThisProcess() answers false for every file, so canSeeOpenFiles() tells whether its
 * answer means anything.
 */
#include "tests/ui/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testfiles {

namespace {

const QString descriptorFolder = QStringLiteral("/proc/self/fd");

}  // namespace

void writeFile(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

QByteArray readFile(const QString& fileName)
{
    // Devices such as /dev/full never end: only regular files are read.
    if (!QFileInfo(fileName).isFile())
        return {};
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool canSeeOpenFiles()
{
    return QFileInfo(descriptorFolder).isDir();
}

bool isOpenInThisProcess(const QString& fileName)
{
    // The links give resolved absolute paths, so a relative name such as res.txt must be made
    // canonical to match; a missing file gives an empty path.
    const QString target = QFileInfo(fileName).canonicalFilePath();
    if (target.isEmpty())
        return false;
    const QDir descriptors(descriptorFolder);
    const auto entries = descriptors.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries)
        if (entry.symLinkTarget() == target)
            return true;
    return false;
}

}  // namespace testfiles
