// The folder a menu-started program works in: "decayfit" in the user's
// documents folder, made on its first start and given copies of the sample
// files that the program installs; the user's own files there are never
// overwritten.
#pragma once

#include <QString>

namespace decayfit {

// Makes the folder as needed and makes it the current folder. Returns an
// empty text, or the message of what went wrong.
QString enterUserFolder();

}  // namespace decayfit
