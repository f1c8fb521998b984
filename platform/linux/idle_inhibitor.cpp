/*
 * Asks two session bus services to keep the session from idling and gives the holds back on
 * destruction. The constructor asks the services already on the bus; after that, ownerChanged()
 * asks again whenever one gains an owner. Each answer arrives asynchronously and moves that
 * service's Inhibitor to held or refused, and a lost owner moves it to ended. After these changes
 * tell() rebuilds the text of what is refused or ended and passes it on only if it differs from
 * the last.
 */
#include "platform/linux/idle_inhibitor.h"
#include "product_facts.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QStringList>
#include <optional>

namespace platform {
namespace {

const QString why = QStringLiteral("Keeps the session from idling between its Num Lock taps");
constexpr uint inhibitIdle = 8;
constexpr int releaseTimeoutMs = 1000;
constexpr int askTimeoutMs = 5000;

} // namespace

// One service's fixed call details, followed by the state of its current hold. The cookie and
// holder mean something only while state is held, the error only while it is refused.
struct IdleInhibitor::Inhibitor {
    QString service, path, release; // the interface is the service's name
    QVariantList arguments;         // of Inhibit
    QString refusedText, endedText;

    enum class State { absent, asking, held, refused, ended } state = State::absent;
    QString holder; // the owner that gave the cookie: a later owner never gets it
    uint cookie = 0;
    QString error;
    unsigned asked = 0; // an answer to an earlier ask, from an owner since gone, is not this one
    // Kept beside the watcher so the destructor can wait for the answer itself.
    std::optional<QDBusPendingCall> asking;

    // Needs a finished call. The reply's sender is the owner's unique bus name, which is what the
    // release is later addressed to.
    void answered(const QDBusPendingCall &call) {
        const QDBusMessage answer = call.reply();
        if (answer.type() == QDBusMessage::ReplyMessage) {
            state = State::held;
            holder = answer.service();
            cookie = answer.arguments().value(0).toUInt();
        } else {
            state = State::refused;
            error = call.error().message();
        }
    }
};

IdleInhibitor::IdleInhibitor(std::function<void(const QString &)> told)
    : bus_(QDBusConnection::sessionBus()), told_(std::move(told)) {
    auto gnome = std::make_unique<Inhibitor>();
    gnome->service = QStringLiteral("org.gnome.SessionManager");
    gnome->path = QStringLiteral("/org/gnome/SessionManager");
    gnome->release = QStringLiteral("Uninhibit");
    // In the order GNOME's Inhibit takes them: application id, parent window (0 for none), reason,
    // flags. The uint types are part of the call's signature, so a plain int would not match.
    gnome->arguments = {QStringLiteral(ZARN_APP_ID), uint(0), why, inhibitIdle};
    gnome->refusedText =
        QStringLiteral("GNOME's session manager would not keep the session from idling (%1).");
    gnome->endedText =
        QStringLiteral("GNOME's session manager has ended, and with it its hold "
                       "on the session's idling: it is asked again when it is back.");
    auto screenSaver = std::make_unique<Inhibitor>();
    screenSaver->service = QStringLiteral("org.freedesktop.ScreenSaver");
    screenSaver->path = QStringLiteral("/org/freedesktop/ScreenSaver");
    screenSaver->release = QStringLiteral("UnInhibit");
    screenSaver->arguments = {QCoreApplication::applicationName(), why};
    screenSaver->refusedText =
        QStringLiteral("The desktop's screen saver would not be held off (%1).");
    screenSaver->endedText = QStringLiteral("The desktop's screen saver service has ended, and "
                                            "with it its hold: it is asked again when it is back.");
    // Held by pointer, so the reference that take()'s callback captures stays valid when the
    // vector grows.
    inhibitors_.push_back(std::move(gnome));
    inhibitors_.push_back(std::move(screenSaver));
    if (!bus_.isConnected())
        return;
    // Watched as the portal is: a service restarted has forgotten what it held for us.
    owners_.setConnection(bus_);
    owners_.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    for (const auto &inhibitor : inhibitors_)
        owners_.addWatchedService(inhibitor->service);
    connect(&owners_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &service, const QString &, const QString &owner) {
                ownerChanged(service, owner);
            });
    // Looked up only after the watch is set, so a service that arrives in between is still
    // reported. One that is absent now stays in state absent until ownerChanged() sees it.
    const auto *names = bus_.interface();
    for (const auto &inhibitor : inhibitors_)
        if (names && names->isServiceRegistered(inhibitor->service))
            take(*inhibitor);
}

// At worst this blocks for what is left of askTimeoutMs on an open ask, then up to
// releaseTimeoutMs for each hold.
IdleInhibitor::~IdleInhibitor() {
    // Waited for: once the program has ended, a message still queued would never be sent. An
    // answer still to come would leave its hold behind.
    for (const auto &inhibitor : inhibitors_)
        if (inhibitor->state == Inhibitor::State::asking && inhibitor->asking) {
            inhibitor->asking->waitForFinished();
            inhibitor->answered(*inhibitor->asking);
        }
    // A second pass, since the first may just have turned an ask into a hold.
    for (const auto &inhibitor : inhibitors_)
        if (inhibitor->state == Inhibitor::State::held)
            bus_.call(QDBusMessage::createMethodCall(inhibitor->holder, inhibitor->path,
                                                     inhibitor->service, inhibitor->release)
                          << inhibitor->cookie,
                      QDBus::Block, releaseTimeoutMs);
}

void IdleInhibitor::take(Inhibitor &inhibitor) {
    inhibitor.state = Inhibitor::State::asking;
    // The number ties the callback to this ask. If ask 1 is open when the owner leaves, the count
    // becomes 2, and the late answer to 1 is ignored; the owner's return makes ask 3.
    const unsigned asked = ++inhibitor.asked;
    QDBusMessage call = QDBusMessage::createMethodCall(
        inhibitor.service, inhibitor.path, inhibitor.service, QStringLiteral("Inhibit"));
    call.setArguments(inhibitor.arguments);
    inhibitor.asking = bus_.asyncCall(call, askTimeoutMs);
    auto *reply = new QDBusPendingCallWatcher(*inhibitor.asking, this);
    connect(reply, &QDBusPendingCallWatcher::finished, this, [this, &inhibitor, asked, reply] {
        reply->deleteLater();
        if (asked != inhibitor.asked)
            return;
        // Cleared only for the current ask: an outdated callback returns above, or it would drop
        // the newer call the destructor may have to wait for.
        inhibitor.asking.reset();
        inhibitor.answered(*reply);
        tell();
    });
}

void IdleInhibitor::ownerChanged(const QString &service, const QString &owner) {
    for (const auto &inhibitor : inhibitors_) {
        if (inhibitor->service != service)
            continue;
        // Also the case when one owner directly replaces another: the old hold went with the old
        // owner, so a new one is asked for.
        if (!owner.isEmpty()) {
            take(*inhibitor);
        } else {
            ++inhibitor->asked;
            // One still asking may have given a hold whose answer is still on its way: lost
            // all the same. One that refused has lost nothing to say.
            if (inhibitor->state == Inhibitor::State::held ||
                inhibitor->state == Inhibitor::State::asking)
                inhibitor->state = Inhibitor::State::ended;
        }
    }
    // A service being asked again counts as neither refused nor ended, so its line disappears
    // here, before its answer is in.
    tell();
}

// One line for each service that is refused or ended, in the order of inhibitors_; absent, asking
// and held add nothing.
void IdleInhibitor::tell() {
    QStringList kept;
    for (const auto &inhibitor : inhibitors_)
        if (inhibitor->state == Inhibitor::State::refused)
            kept << inhibitor->refusedText.arg(inhibitor->error);
        else if (inhibitor->state == Inhibitor::State::ended)
            kept << inhibitor->endedText;
    const QString said = kept.join(QLatin1Char('\n'));
    // said_ is updated even without a listener. It starts empty, so if every ask succeeds told_ is
    // never called; after a refusal, a later hold brings one call with an empty text.
    if (said != std::exchange(said_, said) && told_)
        told_(said);
}

} // namespace platform
