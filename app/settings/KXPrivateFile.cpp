/*
 * Creates, copies and restricts files and folders so that group and others have no access. copy()
 * fills a temporary file and renames it over the target, while create() and makeFolder() also
 * accept something already there. makeFolder() ends in restrict(), which only takes permission
 * bits away. Failed system calls leave their cause in errno, which fail() turns into text for the
 * caller.
 */
#include "KXPrivateFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

// The result is false in every case, so callers can return it directly or write "succeeded ||
// fail(...)".
bool fail(QString *error, int code)
{
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(code));
    return false;
}

bool writeAll(int fd, const char *data, ssize_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, size_t(length));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        // A write may take fewer bytes than asked for; the loop goes on with the rest.
        data += written;
        length -= written;
    }
    return true;
}

// Copies every byte of in to out and makes it durable; errno holds the cause on false.
bool copyContent(int in, int out)
{
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (!writeAll(out, buffer, got))
            return false;
    }
    // The data must be on disk before copy() renames the file, or a crash could leave the target's
    // name on incomplete content.
    return ::fsync(out) == 0;
}

} // namespace

bool KXPrivateFile::copy(const QString &from, const QString &to, QString *error)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return fail(error, errno);
    // The temporary file lies in the target's folder because rename() works only within one file
    // system.
    QByteArray temporary = QFile::encodeName(to) + ".XXXXXX";
    // mkostemp writes the name it chose into temporary, which the later rename and unlink rely on.
    const int out = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (out < 0) {
        const int code = errno;
        ::close(in);
        return fail(error, code);
    }
    bool done = ::fchmod(out, kOwnerOnly) == 0 && copyContent(in, out);
    // Saved at once, since the close calls below may overwrite errno.
    int code = errno;
    ::close(in);
    // A failed close can report a late write error, so it fails the copy; an earlier cause is
    // kept.
    if (::close(out) != 0 && done) {
        done = false;
        code = errno;
    }
    if (done && ::rename(temporary.constData(), QFile::encodeName(to).constData()) != 0) {
        done = false;
        code = errno;
    }
    if (!done) {
        ::unlink(temporary.constData());
        return fail(error, code);
    }
    return true;
}

bool KXPrivateFile::create(const QString &path, QString *error)
{
    // With O_EXCL an existing path fails with EEXIST, which counts as success below and leaves
    // that file's content and mode untouched.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerOnly);
    if (fd < 0)
        return errno == EEXIST || fail(error, errno);
    // The umask may have taken bits from the mode asked for, never added any.
    const bool owned = ::fchmod(fd, kOwnerOnly) == 0;
    const int code = errno;
    ::close(fd);
    return owned || fail(error, code);
}

bool KXPrivateFile::makeFolder(const QString &path, QString *error)
{
    if (::mkdir(QFile::encodeName(path).constData(), S_IRWXU) != 0 && errno != EEXIST)
        return fail(error, errno);
    return restrict(path, error);
}

bool KXPrivateFile::restrict(const QString &path, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status;
    if (::stat(name.constData(), &status) != 0)
        return errno == ENOENT || fail(error, errno);
    const mode_t mode = status.st_mode & 07777;
    if ((mode & (S_IRWXG | S_IRWXO)) == 0)
        return true;
    // Only group and other bits go: 0755 becomes 0700 and 0644 becomes 0600, while the owner's
    // bits stay as they were.
    return ::chmod(name.constData(), mode & ~mode_t(S_IRWXG | S_IRWXO)) == 0 || fail(error, errno);
}
