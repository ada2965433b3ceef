/*
 * Keeps a list of paths in the settings and rewrites it whole at each change; a path noted again
 * moves to the front.
 */
#include "ui/measurements/recent_files.h"

#include <QFileInfo>
#include <QSettings>

namespace decayfit {

namespace {

constexpr int kept = 8;
const QString key = QStringLiteral("measurements/recent_files");

QSettings settings()
{
    return QSettings(QStringLiteral("decayfit"), QStringLiteral("decayfit"));
}

}  // namespace

QStringList recentFiles()
{
    return settings().value(key).toStringList();
}

void noteRecentFile(const QString& path)
{
    // Made absolute before the comparison, so a relative path matches its stored entry.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList files = recentFiles();
    files.removeAll(absolute);
    files.prepend(absolute);
    while (files.size() > kept)
        files.removeLast();
    settings().setValue(key, files);
}

}  // namespace decayfit
