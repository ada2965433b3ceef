// Files of the tests' working folders: writing fixtures, reading the report's
// bytes, and whether this process still holds a file open.
#pragma once

#include <QByteArray>
#include <QString>

namespace testfiles {

void writeFile(const QString& fileName, const QByteArray& bytes);
// The bytes of a regular file; empty for anything else or when unreadable.
QByteArray readFile(const QString& fileName);

// Whether open files can be told apart (through /proc/self/fd).
bool canSeeOpenFiles();
// Whether a descriptor of this process points to the file.
bool isOpenInThisProcess(const QString& fileName);

}  // namespace testfiles
