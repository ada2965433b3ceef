// fontconfig set up for this process before Qt starts it: the system's
// configuration and caches read as they are, and any cache that has to be
// made written to a folder of the program's own, never to the caches that
// every program of the machine (or of the user) shares. A font scan cut
// short (a memory or file limit, a kill) could otherwise leave a shared
// cache without fonts for every later program.
#pragma once

#include <optional>
#include <string>

namespace decayfit {

// Sets up fontconfig once per process; later calls give the first one's
// outcome. The cache folder is $XDG_CACHE_HOME/decayfit/fontconfig (or
// ~/.cache/...), else a folder of its own for this run, removed at its end.
// Should the program's own cache hold no font for Russian texts while the
// fonts' folders do (a cache written by a scan cut short), that cache is
// made again. Returns the Russian message of a failure, after which Qt must
// not be started (it would set fontconfig up the shared way), or nothing.
std::optional<std::string> setUpPrivateFontCache();

// The folder that holds the program's own font cache, once set up.
const std::string& privateFontCacheFolder();

}  // namespace decayfit
