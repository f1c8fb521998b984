// The placement store on the real INI backend, run under a region with a decimal point and
// again under one with a decimal comma.

#include "settings/number_text.h"
#include "settings/placement_store.h"
#include "support/test_platform.h"
#include "support/thrown.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <cfloat>

namespace {

// Records what the store sets, in order; can refuse a value as a window would.
class FakeWindow : public PlacedWindow {
public:
    QStringList applied;
    // What savePosition() reads. set() records a value without changing these, so a window that
    // was restored still reports 0 unless the test fills them in.
    float leftValue = 0, topValue = 0;

    float left() const override { return leftValue; }
    float top() const override { return topValue; }
    bool setLeft(float v) override { return set("Left", v); }
    bool setTop(float v) override { return set("Top", v); }
    // A negative size is turned down before it is recorded, so it is absent from applied, and the
    // false tells the store. Positions may be negative, as left of or above the main screen.
    bool setWidth(float v) override { return v >= 0 && set("Width", v); }
    bool setHeight(float v) override { return v >= 0 && set("Height", v); }

private:
    bool set(const char *measure, float v) {
        // Nine significant digits tell any two floats apart. arg() with %1 formats with a point in
        // every region, so these texts need no regional().
        applied << QStringLiteral("%1=%2").arg(QLatin1String(measure)).arg(double(v), 0, 'g', 9);
        return true;
    }
};

// The region's decimal separator, so one table serves both runs.
QString regional(QString text) {
    // Every point is replaced, so this suits texts with a decimal point and no grouping.
    return text.replace('.', QLocale::system().decimalPoint());
}

// A file that cannot be opened reads as empty, so the first-run row can compare before and after
// without a file.
QString fileText(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A QVERIFY that fails here leaves this helper only: the test is marked as failed but goes on. The
// file is closed on return, so its text is on disk for the next reader.
void writeFile(const QString &path, const QString &contents) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(contents.toUtf8());
}

// Left, top, width and height in twips, as the first-run row shows.
const PlacementDefaults mainDefaults{1000, 1000, 2295, 1725};

} // namespace

// Runs the store against a real INI file, with FakeWindow in the window's place. Three things are
// compared: the values the window was given, the journal's reads and writes, and the text of the
// file. Expected texts go through the system locale, so the same rows hold under both decimal
// separators.
class TestPlacementStore : public QObject {
    Q_OBJECT

    std::unique_ptr<TestPlatform> test;
    // Built on parts of test, so it is declared after it and destroyed before it.
    std::unique_ptr<PlacementStore> store;

private slots:
    // The rows choose their expectations by the decimal separator in force. Without this check, a
    // de_DE run that fell back to a point would pass without testing the comma.
    void initTestCase() {
        // The de_DE run must really be one with a decimal comma.
        if (qEnvironmentVariable("LC_ALL").startsWith("de_DE"))
            QCOMPARE(QLocale::system().decimalPoint(), QStringLiteral(","));
    }
    // The rows count on an empty journal and on no settings file left from the row before.
    void init() {
        test = std::make_unique<TestPlatform>();
        store = std::make_unique<PlacementStore>(test->settings, test->executable);
    }

    void restore_data() {
        QTest::addColumn<QString>("file"); // hand-written [General] lines; empty: no file
        QTest::addColumn<QStringList>("applied");
        QTest::addColumn<QString>("faultKey"); // the key the error names, if any
        QTest::addColumn<QString>("faultText");

        QTest::newRow("first run")
            << "" << QStringList{"Left=1000", "Top=1000", "Width=2295", "Height=1725"} << ""
            << "";
        // The height is not in the file and takes its default: every measure falls back on its
        // own.
        QTest::newRow("stored values")
            << "MAIN-Left=-300\nMAIN-Top=20\nMAIN-Width=4000\n"
            << QStringList{"Left=-300", "Top=20", "Width=4000", "Height=1725"} << ""
            << "";
        // Quoted because under a comma region the text is 1000,5, and an unquoted comma in an INI
        // value makes a list.
        QTest::newRow("fractional")
            << regional("MAIN-Left=\"1000.5\"\n")
            << QStringList{"Left=1000.5", "Top=1000", "Width=2295", "Height=1725"} << ""
            << "";
        // The store hands on any number that fits a float; whether it lies on a screen is not its
        // concern.
        QTest::newRow("far off every screen")
            << "MAIN-Left=480000\n"
            << QStringList{"Left=480000", "Top=1000", "Width=2295", "Height=1725"} << ""
            << "";
        QTest::newRow("letters") << "MAIN-Top=abc\n"
                                 << QStringList{"Left=1000"} << "MAIN-Top"
                                 << "abc";
        // A key with nothing after it is a fault, unlike an absent key, which takes the default.
        QTest::newRow("empty") << "MAIN-Top=\n"
                               << QStringList{"Left=1000"} << "MAIN-Top"
                               << "";
        // The largest float is about 3.4e38, so this is reported instead of becoming infinity.
        QTest::newRow("beyond a float") << "MAIN-Width=1e39\n"
                                        << QStringList{"Left=1000", "Top=1000"} << "MAIN-Width"
                                        << "1e39";
        const bool comma = QLocale::system().decimalPoint() == ",";
        const QString grouped = comma ? "1.000,5" : "1,000.5";
        // Grouping is not accepted even in the region's own form. Left is the first measure, so
        // nothing has been applied.
        QTest::newRow("grouped digits") << "MAIN-Left=\"" + grouped + "\"\n"
                                        << QStringList{} << "MAIN-Left" << grouped;
        // The toolkit's typed forms are texts like any other, never a number or "nothing".
        QTest::newRow("byte array form") << "MAIN-Left=@ByteArray(1500)\n"
                                         << QStringList{} << "MAIN-Left"
                                         << "@ByteArray(1500)";
        QTest::newRow("invalid form") << "MAIN-Top=@Invalid()\n"
                                      << QStringList{"Left=1000"} << "MAIN-Top"
                                      << "@Invalid()";
        QTest::newRow("rectangle form") << "MAIN-Width=@Rect(1 2 3 4)\n"
                                        << QStringList{"Left=1000", "Top=1000"} << "MAIN-Width"
                                        << "@Rect(1 2 3 4)";
        // The text is a valid number, and it is the window that refuses it. The error has the same
        // form, and the three measures set before it stay set.
        QTest::newRow("refused by the window")
            << "MAIN-Height=-5\n"
            << QStringList{"Left=1000", "Top=1000", "Width=2295"} << "MAIN-Height"
            << "-5";
        // An unquoted comma reads as a list; the text must still come back as it stands.
        QTest::newRow("unquoted comma")
            << "MAIN-Left=1000,5\n"
            << (comma ? QStringList{"Left=1000.5", "Top=1000", "Width=2295", "Height=1725"}
                      : QStringList{})
            << (comma ? "" : "MAIN-Left") << (comma ? "" : "1000,5");
    }
    void restore() {
        QFETCH(QString, file);
        QFETCH(QStringList, applied);
        QFETCH(QString, faultKey);
        QFETCH(QString, faultText);
        // QSettings looks for keys without a group under [General], so the rows list bare keys.
        if (!file.isEmpty())
            writeFile(test->settingsFile(), "[General]\n" + file);
        const QString before = fileText(test->settingsFile());

        FakeWindow window;
        const QString error =
            thrownMessage([&] { store->restorePlacement(window, "MAIN", mainDefaults); });
        QCOMPARE(window.applied, applied);
        if (faultKey.isEmpty()) {
            QCOMPARE(error, QString());
        } else {
            // The message names the key, the text as stored and the file to mend.
            QVERIFY2(error.contains('"' + faultKey + '"'), qPrintable(error));
            // For the empty row this looks for a pair of quotes with nothing between them.
            QVERIFY2(error.contains('"' + faultText + '"'), qPrintable(error));
            QVERIFY2(error.contains(test->settingsFile()), qPrintable(error));
            // Reading stops at the faulty measure.
            QCOMPARE(test->journal.entries.last(), "read VT-ZARN-ON/" + faultKey);
        }
        QCOMPARE(fileText(test->settingsFile()), before); // a restore never writes
    }

    void savedPositionsRoundTrip_data() {
        QTest::addColumn<float>("left");
        QTest::addColumn<float>("top");
        QTest::addColumn<QString>("leftText");
        QTest::newRow("whole") << 1005.f << 1500.f << "1005";
        QTest::newRow("negative") << -1500.f << -15.f << "-1500";
        QTest::newRow("fractional") << 1000.5f << 0.25f << regional("1000.5");
        // 16777216 is 2 to the power of 24; a general number format with six digits would give
        // 1.67772e+07.
        QTest::newRow("large, never an exponent") << 16777216.f << 1234567.f << "16777216";
    }
    void savedPositionsRoundTrip() {
        QFETCH(float, left);
        QFETCH(float, top);
        QFETCH(QString, leftText);
        FakeWindow closing;
        closing.leftValue = left;
        closing.topValue = top;
        store->savePosition(closing, "MAIN");
        // The full journal is compared: left before top, and no read or other write during a save.
        QCOMPARE(test->journal.entries,
                 (QStringList{"write VT-ZARN-ON/MAIN-Left=" + leftText,
                              "write VT-ZARN-ON/MAIN-Top=" + numberText(top, QLocale::system())}));
        QVERIFY(!fileText(test->settingsFile()).contains("Width"));

        FakeWindow opening;
        store->restorePlacement(opening, "MAIN", mainDefaults);
        // Restored through the file and the region's separator, the value has to give the same
        // nine digits, so no precision was lost on the way.
        QCOMPARE(opening.applied.value(0), QStringLiteral("Left=%1").arg(double(left), 0, 'g', 9));
        QCOMPARE(opening.applied.value(1), QStringLiteral("Top=%1").arg(double(top), 0, 'g', 9));
    }

    void numberTextIsPlainDecimal_data() {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 1000.f << "1000";
        QTest::newRow("negative zero") << -0.f << "0";
        // The float nearest to 0.1 is really 0.10000000149...; the text holds the fewest digits
        // that read back as the same float.
        QTest::newRow("shortest fraction") << 0.1f << regional("0.1");
        QTest::newRow("no grouping") << 1234567.f << "1234567";
        // All 39 digits are written out, with no exponent even at the upper end.
        QTest::newRow("largest float") << FLT_MAX << "340282346638528859811704183484516925440";
    }
    void numberTextIsPlainDecimal() {
        QFETCH(float, value);
        QFETCH(QString, text);
        QCOMPARE(numberText(value, QLocale::system()), text);
        // Reading the text back has to give the same float. For negative zero the sign is lost,
        // but -0 and 0 compare equal.
        QCOMPARE(numberFromText(text, QLocale::system()), std::optional<float>(value));
    }

    void anotherExecutableNameUsesAFreshSection() {
        FakeWindow closing;
        closing.leftValue = 3000;
        closing.topValue = 4500;
        store->savePosition(closing, "MAIN");
        // Taken before the rename, because settingsFile() follows the executable's name.
        const QString oldFile = test->settingsFile();
        const QString oldText = fileText(oldFile);

        // The store exists already, so the new name has to be looked up at the time of each call.
        // Its ending is dropped: section and file are called zarn-copy.
        test->executable.name = "zarn-copy.bin";
        FakeWindow opening;
        store->restorePlacement(opening, "MAIN", mainDefaults);
        QCOMPARE(opening.applied.value(0), QStringLiteral("Left=1000"));
        // The last of the four measures is read under the new name, with no return to the old
        // section.
        QCOMPARE(test->journal.entries.last(), QStringLiteral("read zarn-copy/MAIN-Height"));
        store->savePosition(opening, "MAIN");
        QVERIFY2(test->settingsFile().endsWith("/VT-ZARN-ON/zarn-copy.conf"),
                 qPrintable(test->settingsFile()));
        QCOMPARE(fileText(oldFile), oldText);
    }

    void aFailedWriteNamesKeyAndFile() {
        // A regular file where the settings folder belongs: no write can succeed, even as root.
        writeFile(RecordingSettings::configHome() + "/VT-ZARN-ON", "in the way");
        FakeWindow closing;
        closing.leftValue = 1500;
        const QString error = thrownMessage([&] { store->savePosition(closing, "MAIN"); });
        // The message names the key, the text that was to be stored and the file, as the one for a
        // faulty value does on reading.
        QVERIFY2(error.contains("\"MAIN-Left\""), qPrintable(error));
        QVERIFY2(error.contains("\"1500\""), qPrintable(error));
        QVERIFY2(error.contains(test->settingsFile()), qPrintable(error));
        // It stops at the first failing write.
        QCOMPARE(test->journal.entries.filter("write").size(), 1);
    }
};

// No widget is used here, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestPlacementStore)
#include "test_placement_store.moc"
