/*
 * Queries accessible objects over D-Bus with blocking calls and turns the answers into plain Qt
 * values. An object is only an address, so nothing is cached and every question goes to the bus
 * again. A walk starts at the root, takes its children and asks each for its role, state or
 * relations. All questions pass through one call helper, and object lists are decoded by one
 * shared reader.
 */
#pragma once

// The accessibility tree as a screen reader reads it from the accessibility bus (AT-SPI): the
// objects of every program on it, their names, roles, states and relations.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <QString>
#include <utility>

namespace atspi {

using Object = std::pair<QString, QString>; // bus name, object path

inline const Object root{QStringLiteral("org.a11y.atspi.Registry"),
                         QStringLiteral("/org/a11y/atspi/accessible/root")};
constexpr uint labelledBy = 2; // ATSPI_RELATION_LABELLED_BY
// Masks for the 64-bit value that state() returns: bit n of the set is 1ull << n, so several can
// be or-ed and tested at once.
constexpr quint64 active = 1ull << 1, checked = 1ull << 4, focused = 1ull << 12,
                  sensitive = 1ull << 24;

class Tree {
public:
    // The timeout holds for each call, not for a whole walk: ten unanswered questions can take ten
    // times as long.
    explicit Tree(QDBusConnection bus, int timeoutMs = 5000)
        : bus_(std::move(bus)), timeoutMs_(timeoutMs) {}

    QString name(const Object &o) const { return property(o, QStringLiteral("Name")); }
    QString description(const Object &o) const {
        return property(o, QStringLiteral("Description"));
    }
    QString role(const Object &o) const {
        return ask(o, QStringLiteral("GetRoleName")).arguments().value(0).toString();
    }
    // AT-SPI's state bits.
    quint64 state(const Object &o) const {
        // The set arrives as two 32-bit words, low word first. The cast to quint64 must come
        // before the shift, as shifting a 32-bit value by 32 is undefined. Words {0x1000, 1} give
        // bits 12 (focused) and 32. An answer of any other length counts as no states.
        const auto bits = qdbus_cast<QList<uint>>(
            ask(o, QStringLiteral("GetState")).arguments().value(0).value<QDBusArgument>());
        return bits.size() == 2 ? quint64(bits[0]) | quint64(bits[1]) << 32 : 0;
    }
    QList<Object> children(const Object &o) const {
        const QDBusMessage reply = ask(o, QStringLiteral("GetChildren"));
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        return objects(qvariant_cast<QDBusArgument>(reply.arguments().value(0)));
    }
    // Each relation's type with the objects it points at.
    QList<std::pair<uint, Object>> relations(const Object &o) const {
        // Flattened: a relation of type 2 with two targets gives two pairs, both with type 2.
        QList<std::pair<uint, Object>> found;
        const auto set = qvariant_cast<QDBusArgument>(
            ask(o, QStringLiteral("GetRelationSet")).arguments().value(0));
        set.beginArray();
        while (!set.atEnd()) {
            uint type = 0;
            set.beginStructure();
            set >> type;
            // Reads the inner array from the same argument, which leaves the cursor at the end of
            // this structure, as endStructure() needs.
            for (const Object &target : objects(set))
                found.append({type, target});
            set.endStructure();
        }
        set.endArray();
        return found;
    }

private:
    QDBusMessage ask(const Object &o, const QString &method, const QVariantList &args = {},
                     const QString &interface = QStringLiteral("org.a11y.atspi.Accessible")) const {
        QDBusMessage m = QDBusMessage::createMethodCall(o.first, o.second, interface, method);
        m.setArguments(args);
        // Blocks without running this thread's event loop; a failure comes back as an error
        // message, not as an exception.
        return bus_.call(m, QDBus::Block, timeoutMs_);
    }
    QString property(const Object &o, const QString &name) const {
        const QDBusMessage reply =
            ask(o, QStringLiteral("Get"), {QStringLiteral("org.a11y.atspi.Accessible"), name},
                QStringLiteral("org.freedesktop.DBus.Properties"));
        // Properties.Get wraps its value in a variant, so there are two layers to take off. An
        // error reply holds no such variant and ends as an empty string.
        return qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant().toString();
    }
    // An a(so): the objects an answer points at.
    static QList<Object> objects(const QDBusArgument &a) {
        QList<Object> list;
        a.beginArray();
        while (!a.atEnd()) {
            QString service;
            QDBusObjectPath path;
            a.beginStructure();
            a >> service >> path;
            a.endStructure();
            list.append({service, path.path()});
        }
        a.endArray();
        return list;
    }

    QDBusConnection bus_;
    int timeoutMs_;
};

} // namespace atspi
