/*
 * Gives fontconfig a configuration whose first cache folder belongs to the program, and makes it
 * the current one for the process. The work runs once: a writable folder is chosen, a small XML
 * configuration that includes the system's is loaded from memory, and the fonts are counted for
 * Russian, with one rebuild of the cache if none turn up. The chosen folder is kept in a variable
 * of this namespace, so its name can be asked for afterwards.
 */
#include "runtime/private_font_cache.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fontconfig/fontconfig.h>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace decayfit {

namespace {

// Written only by setUp(), so empty until that has run, and after it when no folder could be made.
std::string folder;

// The text goes between tags, never into an attribute, so quotes need no escape.
std::string xmlText(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

bool madeWritable(const std::string& path)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // An existing folder is no error to create_directories, so write access is asked for
    // separately; making files in a folder takes both W and X.
    return !ec && ::access(path.c_str(), W_OK | X_OK) == 0;
}

// The user's cache folder for the program's fonts; else one for this run.
std::string cacheFolder()
{
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    // Only absolute paths count: with XDG_CACHE_HOME "cache" and HOME "/home/u" the base is
    // "/home/u/.cache".
    std::string base = cacheHome && *cacheHome == '/' ? cacheHome
        : home && *home == '/'                        ? std::string(home) + "/.cache"
                                                      : std::string();
    if (!base.empty()) {
        // New folders come out as 0700. The mask belongs to the whole process, so it is put back
        // before the result is looked at.
        const mode_t previous = ::umask(077);
        const bool made = madeWritable(base + "/decayfit/fontconfig");
        ::umask(previous);
        if (made)
            return base + "/decayfit/fontconfig";
    }
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern =
        std::string(temporary && *temporary == '/' ? temporary : "/tmp") + "/decayfit-fonts-XXXXXX";
    // Writes the real name over the X's in place, so pattern names the folder from here on.
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    // Static because an atexit handler can capture nothing; built before the handler is
    // registered, it is destroyed only after the handler has run.
    static const std::string made = pattern;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(made, ec);
    });
    return pattern;
}

// The system's configuration (or the one FONTCONFIG_FILE names), with the
// program's folder as the first cache folder, the one fontconfig writes to.
FcConfig* loadedConfig(const std::string& cache)
{
    FcConfig* config = FcConfigCreate();
    if (config == nullptr)
        return nullptr;
    // Asked of this configuration: with none, fontconfig would load (and
    // cache) its default one first.
    FcChar8* system = FcConfigGetFilename(config, nullptr);
    std::string xml =
        "<?xml version=\"1.0\"?>\n<fontconfig>\n<cachedir>" + xmlText(cache) + "</cachedir>\n";
    if (system != nullptr)
        xml += "<include ignore_missing=\"yes\">" + xmlText(reinterpret_cast<const char*>(system))
            + "</include>\n";
    xml += "</fontconfig>\n";
    FcStrFree(system);
    if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()),
                                        FcTrue)
        || !FcConfigBuildFonts(config)) {
        FcConfigDestroy(config);
        return nullptr;
    }
    return config;
}

// Returns 0 also when an allocation fails, so 0 alone doesn't prove that fonts are missing.
int fontsForRussian(FcConfig* config)
{
    FcPattern* pattern = FcPatternCreate();
    FcLangSet* languages = FcLangSetCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    int count = 0;
    if (pattern && languages && objects
        && FcLangSetAdd(languages, reinterpret_cast<const FcChar8*>("ru"))
        && FcPatternAddLangSet(pattern, FC_LANG, languages)) {
        if (FcFontSet* fonts = FcFontList(config, pattern, objects)) {
            count = fonts->nfont;
            FcFontSetDestroy(fonts);
        }
    }
    if (objects)
        FcObjectSetDestroy(objects);
    if (languages)
        FcLangSetDestroy(languages);
    if (pattern)
        FcPatternDestroy(pattern);
    return count;
}

// Removes the program's own cache files; whether there were any.
bool removeOwnCaches(const std::string& cache)
{
    bool removed = false;
    if (DIR* entries = ::opendir(cache.c_str())) {
        while (const dirent* entry = ::readdir(entries)) {
            const std::string_view name = entry->d_name;
            if (name.find(".cache-") == std::string_view::npos)
                continue;
            std::string path = cache;
            path.append("/").append(name);
            // unlink stands first so that it runs for every match; after `removed ||` it would be
            // skipped once one file had gone.
            removed = ::unlink(path.c_str()) == 0 || removed;
        }
        ::closedir(entries);
    }
    return removed;
}

std::optional<std::string> setUp()
{
    folder = cacheFolder();
    if (folder.empty())
        return "папку для кэша шрифтов создать нельзя (ни в папке пользователя, ни во временной)";
    FcConfig* config = loadedConfig(folder);
    // Fonts there but none in the program's cache: a cache from a scan cut
    // short is made again, from the fonts themselves.
    if (config != nullptr && fontsForRussian(config) == 0 && removeOwnCaches(folder)) {
        FcConfigDestroy(config);
        config = loadedConfig(folder);
    }
    if (config == nullptr)
        return "шрифты не загружаются (fontconfig): не хватает памяти или открытых файлов";
    if (!FcConfigSetCurrent(config)) {
        FcConfigDestroy(config);
        return "шрифты не загружаются (fontconfig): не хватает памяти";
    }
    FcConfigDestroy(config);  // the current configuration keeps its own reference
    return std::nullopt;
}

}  // namespace

// Empty on success, else the reason as text. Concurrent callers wait for the first and get its
// outcome; a failure is remembered, not retried.
std::optional<std::string> setUpPrivateFontCache()
{
    static std::once_flag once;
    static std::optional<std::string> outcome;
    std::call_once(once, [] { outcome = setUp(); });
    return outcome;
}

// A name here doesn't mean success: it stays set when loading the fonts failed later.
const std::string& privateFontCacheFolder()
{
    return folder;
}

}  // namespace decayfit
