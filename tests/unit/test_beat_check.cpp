// The check of each beat against the desktop's idle time: when the desktop is asked, what is
// told of a beat not seen and of one seen again, and the idle time's reading.

#include "platform/shared/beat_check.h"
#include "support/no_desktop.h"

#include <QTest>
#include <deque>
#include <stdexcept>
#include <utility>

namespace {

using Seen = std::optional<bool>;

// One journal for the desktop, the path and the watch, so their order shows.
struct Journal {
    QStringList entries;
};

// The desktop's taps in the journal: a refused one throws and is not written down.
class JournalDesktop : public NoDesktop {
public:
    explicit JournalDesktop(Journal &journal) : journal_(journal) {}
    void tapNumLock() override {
        NoDesktop::tapNumLock();
        journal_.entries << QStringLiteral("tap");
    }

private:
    Journal &journal_;
};

class FakePath : public platform::TapPath {
public:
    explicit FakePath(Journal &journal) : journal_(journal) {}
    bool reachesIdleTime() override { return reaches; }
    QString whyUnseen() override { return why; }
    void unseen() override { journal_.entries << QStringLiteral("try again"); }

    bool reaches = true;
    QString why;

private:
    Journal &journal_;
};

// Answers each question with the next of its answers, when the test says.
class FakeWatch : public platform::IdleWatch {
public:
    explicit FakeWatch(Journal &journal) : journal_(journal) {}
    void mark() override { journal_.entries << QStringLiteral("mark"); }
    void inputSinceMark(std::function<void(Seen)> answer) override {
        journal_.entries << QStringLiteral("ask");
        pending_.push_back(std::move(answer));
    }
    void answer(Seen seen) {
        QVERIFY(!pending_.empty());
        auto next = std::move(pending_.front());
        pending_.pop_front();
        next(seen);
    }

private:
    Journal &journal_;
    std::deque<std::function<void(Seen)>> pending_;
};

const QString unseen =
    QStringLiteral("The desktop did not see the last Num Lock taps: its idle time went on, and "
                   "the session can go idle.");
const QString again = QStringLiteral("The desktop sees the Num Lock taps again.");

struct Fixture {
    Journal journal;
    JournalDesktop desktop{journal};
    FakePath path{journal};
    FakeWatch watch{journal};
    QStringList told;
    platform::CheckedDesktop checked{desktop, path, &watch};
    Fixture() {
        checked.onLimitation([this](const QString &text) { told << text; });
    }

    void beat(Seen seen) {
        checked.tapNumLock();
        checked.tapNumLock();
        watch.answer(seen);
    }
};

// An idle time the test sets, read at once.
class SetIdleTime : public platform::IdleTimeWatch {
public:
    std::optional<std::chrono::milliseconds> idle;

private:
    void
    readIdleTime(std::function<void(std::optional<std::chrono::milliseconds>)> answer) override {
        answer(idle);
    }
};

} // namespace

Q_DECLARE_METATYPE(Seen)

class TestBeatCheck : public QObject {
    Q_OBJECT

private slots:
    // The first tap is marked before it goes, the question asked as the second goes: the first
    // has had its 750 ms to arrive.
    void marksBeforeTheFirstTapAndAsksAtTheSecond() {
        Fixture f;
        f.checked.tapNumLock();
        f.checked.tapNumLock();
        QCOMPARE(f.journal.entries, (QStringList{"mark", "tap", "ask", "tap"}));
    }

    // A pair cut short by an error on its first tap leaves the next beat a whole pair, marked
    // at its first tap and asked at its second.
    void aPairCutShortLeavesTheNextWhole() {
        Fixture f;
        f.desktop.refuseNext = true;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, f.checked.tapNumLock());
        using std::chrono::milliseconds;
        const auto nextBeat =
            std::chrono::duration_cast<milliseconds>(platform::TapPairing::within) +
            milliseconds(100);
        QTest::qWait(int(nextBeat.count()));
        f.journal.entries.clear();
        f.checked.tapNumLock();
        f.checked.tapNumLock();
        QCOMPARE(f.journal.entries, (QStringList{"mark", "tap", "ask", "tap"}));
    }

    // Which taps pair, by their times: a second within the gap (or at once, from a window
    // closed between), a tap after a whole pair or long after a lone first begins anew.
    void tapsPairByTheirTimes_data() {
        QTest::addColumn<QList<int>>("atMs");
        QTest::addColumn<QList<bool>>("begins");
        QTest::newRow("beats") << QList<int>{0, 750, 301000, 301750}
                               << QList<bool>{true, false, true, false};
        QTest::newRow("second at once") << QList<int>{0, 0, 1} << QList<bool>{true, false, true};
        QTest::newRow("second late") << QList<int>{0, 1400} << QList<bool>{true, false};
        QTest::newRow("first alone")
            << QList<int>{0, 301000, 301750} << QList<bool>{true, true, false};
    }
    void tapsPairByTheirTimes() {
        QFETCH(QList<int>, atMs);
        QFETCH(QList<bool>, begins);
        platform::TapPairing pairing;
        const platform::TapPairing::Clock::time_point start{};
        QList<bool> got;
        for (int ms : atMs)
            got << pairing.begins(start + std::chrono::milliseconds(ms));
        QCOMPARE(got, begins);
    }

    // What is told over a run of beats: a beat not seen once (and the desktop asked to try
    // again), a seen one after that once; beats the desktop cannot judge change nothing. What
    // is kept from the program meanwhile is the last told.
    void toldOnceAtEachChange_data() {
        QTest::addColumn<QList<Seen>>("beats");
        QTest::addColumn<QStringList>("told");
        QTest::addColumn<int>("retries");
        QTest::newRow("all seen") << QList<Seen>{true, true} << QStringList{} << 0;
        QTest::newRow("unseen twice") << QList<Seen>{false, false} << QStringList{unseen} << 1;
        QTest::newRow("seen again")
            << QList<Seen>{false, true, true} << QStringList{unseen, again} << 1;
        QTest::newRow("cannot tell between")
            << QList<Seen>{false, std::nullopt, true} << QStringList{unseen, again} << 1;
        QTest::newRow("lost again after seen")
            << QList<Seen>{false, true, false} << QStringList{unseen, again, unseen} << 2;
        QTest::newRow("cannot tell at all")
            << QList<Seen>{std::nullopt, std::nullopt} << QStringList{} << 0;
    }
    void toldOnceAtEachChange() {
        QFETCH(QList<Seen>, beats);
        QFETCH(QStringList, told);
        QFETCH(int, retries);
        Fixture f;
        for (Seen seen : beats)
            f.beat(seen);
        QCOMPARE(f.told, told);
        // The limitation is the last beat judged: an unseen one is kept, a seen one ends it.
        QCOMPARE(f.checked.limitation(),
                 told.isEmpty() || told.last() == again ? QString() : unseen);
        QCOMPARE(f.journal.entries.count("try again"), retries);
        QCOMPARE(f.journal.entries.count("tap"), 2 * beats.size());
    }

    void unseenSaysWhyWhereTheDesktopKnows() {
        Fixture f;
        f.path.why = QStringLiteral("no key carries it");
        f.beat(false);
        QCOMPARE(f.told.size(), 1);
        QVERIFY2(f.told.first().contains("taps (no key carries it): its idle time"),
                 qPrintable(f.told.first()));
    }

    // Taps that go where the idle time is not kept, or with no watch, are sent unchecked; a
    // pair begun unchecked ends unchecked.
    void tapsThatCannotReachTheIdleTimeAreNotChecked() {
        Fixture f;
        f.path.reaches = false;
        f.checked.tapNumLock();
        f.path.reaches = true;
        f.checked.tapNumLock();
        QCOMPARE(f.journal.entries, (QStringList{"tap", "tap"}));

        Journal journal;
        JournalDesktop desktop(journal);
        FakePath path(journal);
        platform::CheckedDesktop unwatched(desktop, path, nullptr);
        unwatched.tapNumLock();
        unwatched.tapNumLock();
        QCOMPARE(journal.entries, (QStringList{"tap", "tap"}));
    }

    // An idle time shorter than the time since the mark means input came since, also when the
    // desktop's millisecond count reads a little long; one clearly longer, none; one that
    // cannot be read, no answer either way.
    void idleTimeSaysWhetherInputCameSinceTheMark_data() {
        QTest::addColumn<int>("idleMs");
        QTest::addColumn<Seen>("seen");
        QTest::newRow("reset since") << 0 << Seen(true);
        QTest::newRow("reset since, counted a millisecond long") << 1 << Seen(true);
        QTest::newRow("idle from a moment before") << 100 << Seen(false);
        QTest::newRow("idle from before") << 3600000 << Seen(false);
        QTest::newRow("unreadable") << -1 << Seen();
    }
    void idleTimeSaysWhetherInputCameSinceTheMark() {
        QFETCH(int, idleMs);
        QFETCH(Seen, seen);
        SetIdleTime watch;
        if (idleMs >= 0)
            watch.idle = std::chrono::milliseconds(idleMs);
        watch.mark();
        Seen answered = !seen.value_or(true); // anything but the expected
        bool called = false;
        watch.inputSinceMark([&](Seen s) {
            answered = s;
            called = true;
        });
        QVERIFY(called);
        QCOMPARE(answered, seen);
    }
};

QTEST_MAIN(TestBeatCheck)
#include "test_beat_check.moc"
