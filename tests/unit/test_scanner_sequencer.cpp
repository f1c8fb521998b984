// The lamp sweep on the virtual clock: the lit lamp after every step, the one-timer invariant,
// and timing that follows the previous step rather than a fixed grid.

#include "scanner_window/zarn_on_main.h"
#include "support/main_window_fixture.h"

#include <QTest>

namespace {

// Lamp lit after steps 1 ... 16; 0 for a dark row.
constexpr int litAfterStep[16] = {1, 2, 3, 4, 5, 6, 7, 0, 7, 6, 5, 4, 3, 2, 1, 0};

QString lampRow(const ZARN_ON_MAIN &w) {
    QString row;
    for (const ColourPatch *lamp : w.ZARN_LABEL)
        row += lamp->backColor() == colours::red     ? QLatin1Char('R')
               : lamp->backColor() == colours::black ? QLatin1Char('.')
                                                     : QLatin1Char('?');
    return row;
}

QString rowLit(int lamp) {
    QString row(7, QLatin1Char('.'));
    if (lamp)
        row[lamp - 1] = QLatin1Char('R');
    return row;
}

QStringList enabledStepTimers(const ZARN_ON_MAIN &w) {
    QStringList enabled;
    for (const auto &t : w.ZARN_RED_TIMER)
        if (t->enabled())
            enabled << t->name();
    return enabled;
}

} // namespace

class TestScannerSequencer : public QObject, MainWindowFixture {
    Q_OBJECT

private slots:
    void init() { makeMainWindow(Stage::loaded); }
    void cleanup() { dropMainWindow(); }

    void darkRowUntilTheFirstStep() {
        QCOMPARE(lampRow(*window), rowLit(0));
        test->clock.advance(99);
        QCOMPARE(lampRow(*window), rowLit(0));
        test->clock.advance(1);
        QCOMPARE(lampRow(*window), rowLit(1));
    }

    void threeCyclesFollowTheRing() {
        for (int n = 0; n < 3 * 16; ++n) {
            test->clock.advance(100);
            const int step = n % 16 + 1;
            QVERIFY2(lampRow(*window) == rowLit(litAfterStep[step - 1]),
                     qPrintable(QStringLiteral("after step %1 of cycle %2: %3")
                                    .arg(step)
                                    .arg(n / 16 + 1)
                                    .arg(lampRow(*window))));
            // Between steps exactly one step timer runs: the successor, at 100 ms.
            const QString next = QStringLiteral("ZARN_RED_TIMER_%1").arg(step % 16 + 1);
            QCOMPARE(enabledStepTimers(*window), QStringList{next});
            for (const auto &t : window->ZARN_RED_TIMER)
                QCOMPARE(t->interval(), 100);
        }
        QCOMPARE(test->clock.now(), 4800);
        for (std::size_t i = 0; i < test->clock.firings().size(); ++i)
            if (test->clock.firings()[i].timer.startsWith(QLatin1String("ZARN_RED_TIMER_")))
                QCOMPARE(test->clock.firings()[i].at % 100, 0);
    }

    void eachStepWritesItsLampsWhateverTheyShow() {
        // A lamp lit out of turn is written over by the steps that own it, not read.
        test->clock.advance(100); // lamp 1
        window->ZARN_LABEL[4]->setBackColor(colours::red);
        test->clock.advance(4 * 100); // steps 2..5: step 5 darkens 4 and lights 5
        QCOMPARE(lampRow(*window), rowLit(5));
    }

    void aLateStepShiftsEveryLaterStep() {
        test->clock.advance(300); // steps 1..3 at 100, 200, 300
        test->clock.clearFirings();
        test->clock.stall(150);   // the loop is busy past step 4's time (400)
        test->clock.advance(0);   // step 4 runs late, at 450
        test->clock.advance(300); // later steps at 550, 650, 750
        QStringList seen;
        for (const auto &f : test->clock.firings())
            if (f.timer.startsWith(QLatin1String("ZARN_RED_TIMER_")))
                seen << QStringLiteral("%1@%2").arg(f.timer.mid(15)).arg(f.at);
        QCOMPARE(seen, (QStringList{"4@450", "5@550", "6@650", "7@750"}));
        QCOMPARE(lampRow(*window), rowLit(7));
    }

    void thePanelKeepsTheHeartbeatsColour() {
        for (Colour c : {colours::cyan, colours::green, colours::black}) {
            window->ZARN_BACKGROUND_LABEL->setBackColor(c);
            test->clock.advance(16 * 100);
            QCOMPARE(window->ZARN_BACKGROUND_LABEL->backColor(), c);
        }
    }
};

QTEST_MAIN(TestScannerSequencer)
#include "test_scanner_sequencer.moc"
