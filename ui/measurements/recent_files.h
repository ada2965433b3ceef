// The sample files the windows opened or saved last, newest first, kept in
// the window's own settings (never beside res.txt or the seed window's files).
#pragma once

#include <QString>
#include <QStringList>

namespace decayfit {

QStringList recentFiles();
// Puts the file at the front of the list, which keeps the last few.
void noteRecentFile(const QString& path);

}  // namespace decayfit
