// The installed program started by sway at login, from the exec line the README gives for
// sway's configuration: its window through Xwayland, of the installed program's process, and
// the virtual keyboard it taps with among sway's inputs. sway, not the test, is its parent.

#include "support/x11_support.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <csignal>

using x11test::XClient;

class TestSwayLogin : public QObject {
    Q_OBJECT

    // sway's inputs of the type given, by their identifiers.
    static QStringList inputs(const QString &type) {
        QProcess swaymsg;
        swaymsg.start(QStringLiteral("swaymsg"), {"-r", "-t", "get_inputs"});
        if (!swaymsg.waitForFinished(10000) || swaymsg.exitCode() != 0)
            return {};
        QStringList found;
        for (const QJsonValue input :
             QJsonDocument::fromJson(swaymsg.readAllStandardOutput()).array())
            if (input[QStringLiteral("type")].toString() == type)
                found << input[QStringLiteral("identifier")].toString();
        return found;
    }

private slots:
    void startsFromSwaysConfiguration() {
        XClient x;
        const XWindow main = x.waitForClient(QStringLiteral("ZARN-ON-V2"), 30000).value_or(0);
        QVERIFY2(main, "sway started no program with a main window");
        const auto pid = x.property(main, "_NET_WM_PID");
        QCOMPARE(pid.size(), size_t(1));
        const QString exe =
            QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid[0])).canonicalFilePath();
        QCOMPARE(exe, QFileInfo(QStringLiteral(ZARN_INSTALLED_PROGRAM)).canonicalFilePath());
        QVERIFY(x.viewable(main));
        // The session has no keyboard of its own: a virtual one is the program's.
        QVERIFY2(x11test::waitFor([] { return !inputs(QStringLiteral("keyboard")).isEmpty(); }),
                 "the program started by sway has no virtual keyboard");
        // Ended as the end of the session ends it, by its PID; its window goes with it.
        QCOMPARE(::kill(pid_t(pid[0]), SIGTERM), 0);
        QVERIFY(x11test::waitFor([&] { return !x.viewable(main); }, 10000));
    }
};

QTEST_MAIN(TestSwayLogin)
#include "test_sway_login.moc"
