// What the session's desktops keep from the program, as the chooser gathers it: what is told of
// each change, and what the panel's tooltip is given.

#include "platform/shared/limitations.h"

#include <QTest>

namespace {

class LimitedDesktop : public platform::Desktop {
public:
    WindowId foregroundWindow() override { return 0; }
    WindowId windowOf(QWidget &) override { return 0; }
    bool setTopmost(WindowId, bool) override { return false; }
    void tapNumLock() override {}
    using Desktop::limit;
};

} // namespace

class TestLimitations : public QObject {
    Q_OBJECT

private slots:
    // Steps on two desktops, a and b: "a=text" limits a, "a=" ends a's limitation and
    // "a=|words" ends it with words; "keep=text" is a limitation for the program's life;
    // "part=text" is what another part of the session (the idle inhibitors) keeps from the
    // program, "part=" that it keeps nothing. a is limited by before when it is followed.
    void eachChangeToldOnceAndAllThatIsKeptShown_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("told");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("one ends, the other's stays")
            << QString() << QStringList{"a=A", "b=B", "a="} << QStringList{"A", "B"}
            << QStringList{"A", "A\nB", "B"};
        QTest::newRow("an end with words is told, not shown")
            << QString() << QStringList{"b=B", "b=|B is over"} << QStringList{"B", "B is over"}
            << QStringList{"B", ""};
        QTest::newRow("kept for good") << QString() << QStringList{"keep=K", "a=A", "a="}
                                       << QStringList{"K", "A"} << QStringList{"K", "K\nA", "K"};
        QTest::newRow("the same again is no change")
            << QString() << QStringList{"a=A", "a=A"} << QStringList{"A"} << QStringList{"A"};
        QTest::newRow("a part beside the desktops")
            << QString() << QStringList{"a=A", "part=P", "part=P", "part=", "a="}
            << QStringList{"A", "P"} << QStringList{"A", "A\nP", "A", ""};
        QTest::newRow("limited from the start") << QStringLiteral("A") << QStringList{"a=A2"}
                                                << QStringList{"A", "A2"} << QStringList{"A", "A2"};
    }
    void eachChangeToldOnceAndAllThatIsKeptShown() {
        QFETCH(QString, before);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, told);
        QFETCH(QStringList, shown);
        LimitedDesktop a, b;
        a.limit(before);
        platform::Limitation tooltip;
        QStringList said, texts;
        connect(&tooltip, &platform::Limitation::changed, this,
                [&](const QString &text) { texts << text; });
        platform::Limitations limitations(tooltip, [&](const QString &text) { said << text; });
        limitations.follow(a);
        limitations.follow(b);
        const auto part = limitations.part();
        for (const QString &step : steps) {
            const QString what = step.section('=', 0, 0), text = step.section('=', 1);
            if (what == "keep")
                limitations.keep(text);
            else if (what == "part")
                part(text);
            else
                (what == "a" ? a : b).limit(text.section('|', 0, 0), text.section('|', 1));
        }
        QCOMPARE(said, told);
        QCOMPARE(texts, shown);
        QCOMPARE(tooltip.text(), shown.last());
    }
};

QTEST_MAIN(TestLimitations)
#include "test_limitations.moc"
