#pragma once

#include <QString>
#include <exception>
#include <stdexcept>
#include <string>

namespace platform {

// An error whose message stays the toolkit's string: a stored text it names comes to the user
// whole, a NUL included, where a C string would end at the NUL.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

// The one way a desktop's tap fails, whatever the reason.
[[noreturn]] inline void cannotTap(const std::string &why) {
    throw std::runtime_error("Num Lock cannot be tapped: " + why + ".");
}

// What an error says, as the user is shown it.
inline QString messageOf(const std::exception &error) {
    if (const auto *ours = dynamic_cast<const Error *>(&error))
        return ours->message();
    return QString::fromStdString(error.what());
}

} // namespace platform
