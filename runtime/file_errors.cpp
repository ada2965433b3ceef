/*
 * Turns the errno value of a failed open into the run-time error that the user sees. openFailed
 * records the file and its absolute folder, picks the error code and the Russian reason by errno,
 * and throws on every path, so control never comes back to its caller. Errors without a case of
 * their own get their wording from systemCause, which depends on nothing but the number.
 */
#include "runtime/file_errors.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

#include "runtime/file_identity.h"
#include "runtime/run_time_error.h"

namespace decayfit {

// The path is normalized as text, without following symbolic links: from /a, "x/../g.svg" gives /a
// whether or not x exists. If the absolute path can't be formed, the name's own parent part is
// returned, which is empty for a bare file name.
std::string absoluteFolderOf(const std::string& fileName)
{
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(fileName, ec);
    if (ec)
        return std::filesystem::path(fileName).parent_path().string();
    return absolute.lexically_normal().parent_path().string();
}

// Call it only for what is known not to be a regular file: the last return says so of every mode
// that no test above matched.
const char* kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "это папка";
    if (S_ISFIFO(mode))
        return "это не обычный файл, а канал (FIFO)";
    if (S_ISCHR(mode))
        return "это не обычный файл, а символьное устройство";
    if (S_ISBLK(mode))
        return "это не обычный файл, а блочное устройство";
    if (S_ISSOCK(mode))
        return "это не обычный файл, а сокет";
    return "это не обычный файл";
}

void openFailed(const std::string& fileName, FileUse use, int error)
{
    const char* verb = use == FileUse::read ? "открыть нельзя: " : "создать или открыть нельзя: ";
    ErrorDetails details = ErrorDetails().inFile(fileName).inFolder(absoluteFolderOf(fileName));
    // The folder that is really in the way: in "x/../g.svg" that is x, which
    // the name's written form would hide.
    const auto obstacle =
        error == ENOENT || error == ENOTDIR ? pathObstacle(resolvedPath(fileName)) : std::nullopt;
    switch (error) {
    case ENOENT: {
        std::error_code ec;
        // ENOENT alone doesn't tell a missing file from a missing folder. Only a read whose folder
        // exists, with no obstacle on the way, is reported as a missing file; the rest becomes a
        // path error. With `ec` a failed check counts as false instead of throwing an exception of
        // its own.
        if (!obstacle && use == FileUse::read
            && std::filesystem::is_directory(std::filesystem::path(details.folder), ec))
            throw RunTimeError(ErrorCode::FileNotFound, std::move(details));
        if (obstacle && obstacle->kind == PathObstacle::notAFolder)
            details.reason = "часть пути " + inQuotes(obstacle->folder) + " — не папка";
        else
            details.reason =
                "папки " + inQuotes(obstacle ? obstacle->folder : details.folder) + " нет";
        throw RunTimeError(ErrorCode::PathNotFound, std::move(details));
    }
    case ENOTDIR:
        details.reason =
            "часть пути " + inQuotes(obstacle ? obstacle->folder : details.folder) + " — не папка";
        throw RunTimeError(ErrorCode::PathNotFound, std::move(details));
    case EACCES:
    case EPERM:
        details.reason = use == FileUse::read ? "нет прав на чтение" : "нет прав на запись";
        throw RunTimeError(ErrorCode::PermissionDenied, std::move(details));
    case EISDIR:
        details.reason = std::string(verb) + "на его месте папка";
        break;
    case ENXIO: {
        // A socket, or a FIFO that nobody reads: say which.
        struct stat status {};
        // The open gave no descriptor, so the name is looked up again; it may be gone by now,
        // hence the general wording as a fallback.
        details.reason = std::string(verb)
            + (::stat(fileName.c_str(), &status) == 0 ? kindOf(status.st_mode)
                                                      : "нет такого устройства");
        break;
    }
    default:
        details.reason = verb + systemCause(error);
        break;
    }
    // Reached by the cases that break: they differ in their reason but share one error code.
    throw RunTimeError(ErrorCode::PathFileAccess, std::move(details));
}

std::string systemCause(int error)
{
    switch (error) {
    case ENOSPC:
        return "на диске нет места";
    case EDQUOT:
        return "превышена дисковая квота";
    case EFBIG:
        return "файл превысил наибольший допустимый размер";
    case EIO:
        return "ошибка ввода-вывода";
    case EACCES:
    case EPERM:
        return "нет доступа";
    case EROFS:
        return "файловая система доступна только для чтения";
    case ENOENT:
        return "нет такого файла или папки";
    case ENOTDIR:
        return "часть пути — не папка";
    case EISDIR:
        return "это папка";
    case ELOOP:
        return "петля символических ссылок";
    case ENAMETOOLONG:
        return "слишком длинное имя";
    case EMFILE:
    case ENFILE:
        return "открыто слишком много файлов";
    case ENOMEM:
        return "недостаточно памяти";
    case ENXIO:
    case ENODEV:
        return "нет такого устройства";
    case EPIPE:
        return "читающая сторона канала закрыта";
    default: {
        // A GNU extension that returns null for a number it doesn't know; the message then carries
        // the number alone. On Linux 16 gives "системная ошибка 16 (EBUSY)".
        const char* name = ::strerrorname_np(error);
        return "системная ошибка " + std::to_string(error)
            + (name ? std::string(" (") + name + ")" : std::string());
    }
    }
}

}  // namespace decayfit
