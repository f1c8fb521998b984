#include "platform/linux/session_bus.h"

#include <QByteArrayList>
#include <QElapsedTimer>
#include <cerrno>
#include <cstring>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {
namespace {

// The socket a "unix:path=..." or "unix:abstract=..." address names, its value unescaped.
std::optional<sockaddr_un> socketOf(const QByteArray &entry) {
    if (!entry.startsWith("unix:"))
        return std::nullopt;
    for (const QByteArray &pair : entry.mid(5).split(',')) {
        const qsizetype equals = pair.indexOf('=');
        const QByteArray key = pair.left(equals), value = pair.mid(equals + 1);
        if (key != "path" && key != "abstract")
            continue;
        const QByteArray name = QByteArray::fromPercentEncoding(value);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::size_t offset = key == "abstract" ? 1 : 0; // a leading NUL names it
        if (name.isEmpty() || std::size_t(name.size()) + offset >= sizeof address.sun_path)
            return std::nullopt;
        std::memcpy(address.sun_path + offset, name.constData(), std::size_t(name.size()));
        return address;
    }
    return std::nullopt;
}

} // namespace

bool sessionBusAnswers(const QByteArray &address, int ms) {
    for (const QByteArray &entry : address.split(';')) {
        const auto name = socketOf(entry);
        if (!name)
            continue;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return true;
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&*name), sizeof *name) != 0) {
            ::close(fd);
            continue; // libdbus tries the next one, and says so if none is there
        }
        // The first words of a client's authentication: any answer, OK or REJECTED, is a bus
        // at work.
        const QByteArray hello =
            QByteArray(1, '\0') + "AUTH EXTERNAL " + QByteArray::number(getuid()).toHex() + "\r\n";
        bool answered = ::send(fd, hello.constData(), std::size_t(hello.size()), MSG_NOSIGNAL) ==
                        ssize_t(hello.size());
        if (answered) {
            pollfd reply{fd, POLLIN, 0};
            QElapsedTimer waited;
            waited.start();
            int ready = 0;
            do
                ready = ::poll(&reply, 1, int(std::max<qint64>(0, ms - waited.elapsed())));
            while (ready < 0 && errno == EINTR);
            answered = ready > 0;
        }
        ::close(fd);
        return answered;
    }
    return true;
}

} // namespace platform
