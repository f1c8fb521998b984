#include "platform/linux/ini_settings.h"

#include "platform/error.h"
#include "platform/qt/ini_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// The toolkit's own settings object is not used: it renames a temporary file over the old one
// even when writing it failed, and it reads values as typed values rather than as texts.

namespace platform {
namespace {

// Why a file operation failed, in words for the message.
struct Failure {
    QString reason;
};

Failure systemFailure(int error = errno) {
    QString reason = QString::fromLocal8Bit(std::strerror(error));
    if (!reason.isEmpty())
        reason[0] = reason[0].toLower();
    return {reason};
}

// By the XDG rules: XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
QString configHome() {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (QDir::isAbsolutePath(config))
        return config;
    const QString home = qEnvironmentVariable("HOME");
    if (QDir::isAbsolutePath(home))
        return home + QLatin1String("/.config");
    throw std::runtime_error("There is no folder to keep the settings in: HOME is not set to "
                             "an absolute path, nor is XDG_CONFIG_HOME.\n\nStart the program "
                             "with HOME set to your home folder.");
}

QString path(const QString &application, const QString &section) {
    return configHome() + QLatin1Char('/') + application + QLatin1Char('/') + section +
           QLatin1String(".conf");
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    // Closes it, with the status a deferred write error shows in.
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

struct Stored {
    QByteArray contents;
    mode_t mode;
};

// The file as it is; nothing when there is none. Anything but a regular file is refused, and
// opened without waiting, so a FIFO cannot block.
std::optional<Stored> readFile(const QString &name) {
    Fd fd(::open(QFile::encodeName(name).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        throw systemFailure();
    }
    struct stat status;
    if (::fstat(fd.get(), &status) != 0)
        throw systemFailure();
    if (!S_ISREG(status.st_mode))
        throw Failure{QStringLiteral("it is not a regular file")};
    Stored stored{QByteArray(), status.st_mode & 07777};
    for (qsizetype size = 0;;) {
        // Room for the rest of the file at once, and for learning that it ends.
        const qsizetype room = std::max<qsizetype>(qsizetype(status.st_size) - size + 1, 4096);
        stored.contents.resize(size + room);
        const ssize_t n = ::read(fd.get(), stored.contents.data() + size, std::size_t(room));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw systemFailure();
        size += n;
        stored.contents.resize(size);
        if (n == 0)
            return stored;
    }
}

void writeAll(int fd, QByteArrayView data) {
    for (qsizetype done = 0; done < data.size();) {
        const ssize_t n = ::write(fd, data.data() + done, std::size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw systemFailure();
        done += n;
    }
}

// Where a write to name lands: a link to the settings file, even one whose target is not there
// yet, is written through, not replaced.
QByteArray linkTarget(QByteArray name) {
    for (int depth = 0; depth < 40; ++depth) {
        char link[PATH_MAX];
        const ssize_t n = ::readlink(name.constData(), link, sizeof link);
        if (n < 0 || n == sizeof link)
            return name;
        const QByteArray target(link, n);
        name = target.startsWith('/')
                   ? target
                   : QFile::encodeName(QFileInfo(QFile::decodeName(name)).path()) + '/' + target;
    }
    throw systemFailure(ELOOP);
}

// Sets one key: the whole new file goes to the disk beside the old one and only then takes its
// name, so a crash or a full disk leaves the old file as it was. Writers of the same folder take
// turns, so two closing at once each keep the other's keys.
void writeValue(const QString &name, const QByteArray &key, const QString &text) {
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(QFileInfo(name).path()).toStdString(),
                                        error);
    if (error)
        throw systemFailure(error.value());
    const QByteArray target = linkTarget(QFile::encodeName(name));
    const QByteArray folderName = QFile::encodeName(QFileInfo(QFile::decodeName(target)).path());

    Fd folder(::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0 || ::flock(folder.get(), LOCK_EX) != 0)
        throw systemFailure();
    const std::optional<Stored> old = readFile(QFile::decodeName(target));
    // A file its user write-protected stays as it is. The mode says so even to root, whom
    // access() lets write anything.
    if (old && ((old->mode & 0222) == 0 ||
                ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0))
        throw Failure{QStringLiteral("it is not writable")};
    const QByteArray contents = ini::withValue(old ? old->contents : QByteArray(), key, text);

    const QByteArray temporary = target + ".new";
    ::unlink(temporary.constData()); // left by a save that was killed
    Fd file(::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (file.get() < 0)
        throw systemFailure();
    try {
        if (old && ::fchmod(file.get(), old->mode) != 0)
            throw systemFailure();
        writeAll(file.get(), contents);
        if (::fsync(file.get()) != 0 || !file.close())
            throw systemFailure();
        if (::rename(temporary.constData(), target.constData()) != 0)
            throw systemFailure();
    } catch (const Failure &) {
        ::unlink(temporary.constData());
        throw;
    }
    // The new name itself on the disk.
    if (::fsync(folder.get()) != 0 && errno != EINVAL)
        throw systemFailure();
}

} // namespace

IniSettingsStorage::IniSettingsStorage() {
    std::signal(SIGXFSZ, SIG_IGN);
}

QString IniSettingsStorage::read(const QString &application, const QString &section,
                                 const QString &key, int defaultValue) {
    const QString file = path(application, section);
    try {
        const std::optional<Stored> stored = readFile(file);
        const auto text = stored ? ini::value(stored->contents, key.toUtf8()) : std::nullopt;
        return text ? *text : QString::number(defaultValue);
    } catch (const Failure &failure) {
        throw Error(QStringLiteral("The setting \"%1\" could not be read: %2.\n\n"
                                   "Settings file: %3")
                        .arg(key, failure.reason, file));
    }
}

void IniSettingsStorage::write(const QString &application, const QString &section,
                               const QString &key, const QString &text) {
    const QString file = path(application, section);
    try {
        writeValue(file, key.toUtf8(), text);
    } catch (const Failure &failure) {
        throw Error(QStringLiteral("The setting \"%1\" could not be saved as \"%2\": %3.\n\n"
                                   "Settings file: %4")
                        .arg(key, text, failure.reason, file));
    }
}

QString IniSettingsStorage::location(const QString &application, const QString &section) {
    return path(application, section);
}

} // namespace platform
