// The INI settings backend on its own: texts as they stand in the file, the file kept whole
// through a failing write, what is not a regular file, and where the file lives.

#include "platform/error.h"
#include "platform/linux/ini_settings.h"
#include "settings/placement_store.h"
#include "support/test_platform.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <cfloat>
#include <functional>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Drives the INI settings storage against real files and compares the bytes on disk, the texts
// read back and the messages of refused calls. Tests put a file where storage.location() points,
// act through read() and write(), then look at the file itself with fileBytes(), so a fault shared
// by reading and writing cannot hide. One storage object serves all rows, while its location
// follows the environment, which some tests change through scope guards that put it back. Two
// tests go through PlacementStore instead, to cover numbers as a region writes them. The disk-full
// rows mount a small file system and depend on what initTestCase() achieved.
const QString application = QStringLiteral("VT-ZARN-ON");
const QString section = QStringLiteral("VT-ZARN-ON");

// A file that is missing or cannot be opened gives a null array, which compares equal to an empty
// one, so a comparison with this cannot tell a missing file from an empty one.
QByteArray fileBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes the folders on the way, then replaces the contents. The flush is part of the result
// because QFile buffers: without it, a full disk could show only at close, after success had been
// returned.
bool writeBytes(const QString &path, const QByteArray &contents) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(contents) == contents.size() && f.flush();
}

// Sets an environment variable for one test function; unset when value is null.
class ScopedEnv {
public:
    // The old value is taken in the initializers, before the body changes it. A null value unsets
    // the variable, while an empty one that is not null sets it to the empty string; the rows on
    // where the file lives need both.
    ScopedEnv(const char *name, const QByteArray &value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    // had_ tells a variable that was unset from one that was set but empty, since qgetenv() alone
    // would not show clearly which of them to put back.
    ~ScopedEnv() { had_ ? qputenv(name_, old_) : qunsetenv(name_); }

private:
    // Only the pointer is kept, so the name has to outlive the guard; the callers pass string
    // literals.
    const char *name_;
    bool had_;
    QByteArray old_;
};

// Returns the message of what f throws, or a null string when it returns normally, so callers test
// for success with isEmpty() or against QString(). Only exceptions derived from std::exception are
// turned into text; others pass through.
QString errorOf(const std::function<void()> &f) {
    try {
        f();
    } catch (const std::exception &e) {
        return platform::messageOf(e);
    }
    return QString();
}

// A settings file well past a few pages, with the placement keys among others.
QByteArray largeSettings() {
    // Comes to 15560 bytes: 70 here and 15490 in the 400 lines below. That is more than the
    // 8192-byte limit and more than the two pages given back in the failing-write test, so a whole
    // new copy cannot fit in either.
    QByteArray contents = "[General]\nABOUT-Left=6300\nABOUT-Top=2400\nMAIN-Left=7500\n"
                          "MAIN-Top=4500\n";
    for (int i = 0; i < 400; ++i)
        contents += "other-key-" + QByteArray::number(i) + "=\"some stored text, kept\"\n";
    return contents;
}

// A window that takes any position and tells what it was given.
class StoredWindow : public PlacedWindow {
public:
    float leftValue = 0, topValue = 0;
    float left() const override { return leftValue; }
    float top() const override { return topValue; }
    // The comma stores the value first and then yields true, which tells the caller that the
    // window took the position.
    bool setLeft(float v) override { return leftValue = v, true; }
    bool setTop(float v) override { return topValue = v, true; }
    // Sizes are accepted and dropped; the tests with this window compare positions only.
    bool setWidth(float) override { return true; }
    bool setHeight(float) override { return true; }
};

// The regions the machine has, by the names the C library knows them by.
QStringList installedLocales() {
    // An absent or failing command gives an empty list instead of an error here; the count check
    // in the data function of the region test turns that into a failure.
    QProcess list;
    list.start("locale", {"-a"});
    if (!list.waitForFinished() || list.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(list.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// Sets the region the store writes and reads in, for one test function.
class ScopedLocale {
public:
    // Changes the process-wide default that a default-constructed QLocale copies, so the guard has
    // to stand before the code that formats or parses numbers.
    explicit ScopedLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    // Goes back to the system's locale, not to whatever default stood before, so these guards are
    // not meant to be nested.
    ~ScopedLocale() { QLocale::setDefault(QLocale::system()); }
};

} // namespace

class TestSettingsStorage : public QObject {
    Q_OBJECT

    platform::IniSettingsStorage storage;
    FakeExecutableName executable;
    // Stays false where the process may not unshare or remount; the two disk-full rows are then
    // skipped and the rest still runs.
    bool privateMounts = false;

    // Asks the storage anew at each call, so the path moves as soon as a test changes
    // XDG_CONFIG_HOME and moves back when the guard ends.
    QString file() { return storage.location(application, section); }
    // The default of 1000 makes a key that was not found read as "1000", which is how the rows
    // below recognise one.
    QString read(const QString &key) { return storage.read(application, section, key, 1000); }
    void write(const QString &key, const QString &text) {
        storage.write(application, section, key, text);
    }

private slots:
    // A new mount namespace alone may still pass mounts on to the one it was copied from, so the
    // whole tree is also made private, recursively. Both steps have to succeed before a test may
    // mount anything.
    void initTestCase() {
        // Mounts of this test's own stay in a namespace of its own (needs root, as CI has).
        privateMounts = ::unshare(CLONE_NEWNS) == 0 &&
                        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }
    // Runs before each data row, not just once per test function, so rows do not build on each
    // other's settings.
    void init() { RecordingSettings::clear(); }

    void textsAsTheyStand_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("text"); // what MAIN-Left reads as; "1000" is the default

        QTest::newRow("plain") << QByteArray("[General]\nMAIN-Left=1500\n") << "1500";
        QTest::newRow("negative") << QByteArray("[General]\nMAIN-Left=-15\n") << "-15";
        QTest::newRow("quoted comma")
            << QByteArray("[General]\nMAIN-Left=\"1000,5\"\n") << "1000,5";
        // QSettings would split this at the comma into a list; here a decimal comma has to come
        // through as one text.
        QTest::newRow("unquoted comma") << QByteArray("[General]\nMAIN-Left=1000,5\n") << "1000,5";
        QTest::newRow("list with spaces") << QByteArray("[General]\nMAIN-Left=1 , 5\n") << "1 , 5";
        // This and the next three rows hold forms that QSettings decodes into typed values. Here
        // they are plain text and come back letter for letter.
        QTest::newRow("byte array form")
            << QByteArray("[General]\nMAIN-Left=@ByteArray(1500)\n") << "@ByteArray(1500)";
        QTest::newRow("invalid form")
            << QByteArray("[General]\nMAIN-Left=@Invalid()\n") << "@Invalid()";
        QTest::newRow("variant form")
            << QByteArray("[General]\nMAIN-Left=@Variant(abc)\n") << "@Variant(abc)";
        QTest::newRow("rectangle form")
            << QByteArray("[General]\nMAIN-Left=@Rect(1 2 3 4)\n") << "@Rect(1 2 3 4)";
        // Spaces around the key and the value go, and so does the unquoted comment from the
        // semicolon on. The next row shows that quotes keep the spaces.
        QTest::newRow("spaces and a comment")
            << QByteArray("[General]\n  MAIN-Left = 1500  ; moved by hand\n") << "1500";
        QTest::newRow("quoted spaces") << QByteArray("[General]\nMAIN-Left=\" 15 \"\n") << " 15 ";
        // In the file the value is "a\"b\\c\x41\n" with its quotes. The escapes give a quote, a
        // backslash, the letter A (hex 41) and a newline.
        QTest::newRow("escapes") << QByteArray("[General]\nMAIN-Left=\"a\\\"b\\\\c\\x41\\n\"\n")
                                 << "a\"b\\cA\n";
        QTest::newRow("unknown escape") << QByteArray("[General]\nMAIN-Left=1\\q5\n") << "1\\q5";
        // The NUL is appended as a character because a QByteArray built from a literal stops at
        // the first NUL, which would lose the rest of the line.
        QTest::newRow("NUL byte") << QByteArray("[General]\nMAIN-Left=12") + '\0' + "34\n"
                                  << QString("12") + QChar(0) + "34";
        QTest::newRow("CRLF lines") << QByteArray("[General]\r\nMAIN-Left=1500\r\n") << "1500";
        QTest::newRow("before any header") << QByteArray("MAIN-Left=1500\n") << "1500";
        QTest::newRow("header in lower case")
            << QByteArray("[general]\nMAIN-Left=1500\n") << "1500";
        // Both [General] blocks count as one section, so the 2 from the second replaces the 1 from
        // the first, whatever stands between them.
        QTest::newRow("the later line wins")
            << QByteArray("[General]\nMAIN-Left=1\n[Other]\nx=1\n[General]\nMAIN-Left=2\n") << "2";
        QTest::newRow("another section's key")
            << QByteArray("[General]\nMAIN-Top=5\n[Other]\nMAIN-Left=1500\n") << "1000";
        QTest::newRow("commented out") << QByteArray("[General]\n;MAIN-Left=1500\n") << "1000";
        // A key has to match in full; one that merely begins with MAIN-Left leaves the default.
        QTest::newRow("other keys only") << QByteArray("[General]\nMAIN-Leftish=1500\n") << "1000";
        QTest::newRow("empty file") << QByteArray("") << "1000";
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBFMAIN-Left=1500\n") << "1500";
        QTest::newRow("byte-order mark, then the header")
            << QByteArray("\xEF\xBB\xBF[General]\nMAIN-Left=1500\n") << "1500";
    }
    void textsAsTheyStand() {
        QFETCH(QByteArray, contents);
        QFETCH(QString, text);
        QVERIFY(writeBytes(file(), contents));
        QCOMPARE(read("MAIN-Left"), text);
        // Reading must not rewrite or tidy the file, so its bytes are compared again after the
        // read.
        QCOMPARE(fileBytes(file()), contents);
    }

    void writesChangeOneLine_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after"); // once MAIN-Left is set to 1500

        // A null array means that no file is put there first, so the write has to make the file
        // and the section header itself.
        QTest::newRow("no file") << QByteArray() << QByteArray("[General]\nMAIN-Left=1500\n");
        QTest::newRow("replaced")
            << QByteArray("[General]\nABOUT-Left=1\nMAIN-Left=7\nMAIN-Top=2\n")
            << QByteArray("[General]\nABOUT-Left=1\nMAIN-Left=1500\nMAIN-Top=2\n");
        // The new line goes straight after the section's last key, ahead of the blank line, so the
        // gap before [Other] stays where it was.
        QTest::newRow("added after the section's last key")
            << QByteArray("[General]\nABOUT-Left=1\n\n[Other]\nx=\"a,b\"\n")
            << QByteArray("[General]\nABOUT-Left=1\nMAIN-Left=1500\n\n[Other]\nx=\"a,b\"\n");
        // The missing newline has to be supplied first, or the two keys would run together as
        // MAIN-Top=2MAIN-Left=1500.
        QTest::newRow("no newline at the end")
            << QByteArray("[General]\nMAIN-Top=2")
            << QByteArray("[General]\nMAIN-Top=2\nMAIN-Left=1500\n");
        QTest::newRow("no general section")
            << QByteArray("[Other]\nx=1\n")
            << QByteArray("[General]\nMAIN-Left=1500\n\n[Other]\nx=1\n");
        // Only the line being set loses its spacing and its trailing comment. The others stay byte
        // for byte, even a value in a form the toolkit would decode.
        QTest::newRow("comments and odd values kept")
            << QByteArray("; mine\n[General]\nMAIN-Left = 3 ; old\nk=@Rect(1 2 3 4)\n")
            << QByteArray("; mine\n[General]\nMAIN-Left=1500\nk=@Rect(1 2 3 4)\n");
        QTest::newRow("CRLF kept") << QByteArray("[General]\r\nMAIN-Left=3\r\nx=1\r\n")
                                   << QByteArray("[General]\r\nMAIN-Left=1500\r\nx=1\r\n");
        // A key ahead of any header already belongs to the general section, so it is replaced in
        // place and no header is added.
        QTest::newRow("byte-order mark kept") << QByteArray("\xEF\xBB\xBFMAIN-Left=3\nx=1\n")
                                              << QByteArray("\xEF\xBB\xBFMAIN-Left=1500\nx=1\n");
        // The mark has to stay the first three bytes of the file, so the new section goes after it
        // and not at offset 0.
        QTest::newRow("byte-order mark kept before a new section")
            << QByteArray("\xEF\xBB\xBF[Other]\nx=1\n")
            << QByteArray("\xEF\xBB\xBF[General]\nMAIN-Left=1500\n\n[Other]\nx=1\n");
    }
    void writesChangeOneLine() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        if (!before.isNull())
            QVERIFY(writeBytes(file(), before));
        write("MAIN-Left", "1500");
        QCOMPARE(fileBytes(file()), after);
    }

    // Files that the toolkit's own settings object wrote read right, and it reads ours.
    void theToolkitsFormInBothDirections_data() {
        QTest::addColumn<QString>("text");
        // The literal of the control character is split before the c because a hex escape takes
        // all hex digits that follow: joined, it would be the single character 0x1c. Row names are
        // percent-encoded so that control characters and line breaks stay readable in the output.
        for (const char *text : {"1000", "-15", "1000,5", "1000.5", "", " 15", "15 ", "a;b", "a=b",
                                 "a\"b", "a\\b", "a\nb\tc\rd", "a#b", "[x]",
                                 "\x01"
                                 "c",
                                 "ab\x7f"})
            QTest::addRow("%s", QByteArray(text).toPercentEncoding(" ,;=\"\\#[]").constData())
                << QString::fromUtf8(text);
        QTest::newRow("beyond ASCII") << QStringLiteral(u"\u00fc\u2212\u4e2d\U0001F600");
        QTest::newRow("a minus sign of its own") << QStringLiteral(u"\u22121000");
    }
    void theToolkitsFormInBothDirections() {
        QFETCH(QString, text);
        QVERIFY(writeBytes(file(), "[General]\nx=1\n"));
        write("MAIN-Left", text);
        {
            // QSettings writes its changes out when it is destroyed, so the block has to close
            // before MAIN-Top is read from the file.
            QSettings toolkit(file(), QSettings::IniFormat);
            // The type shows that the text was quoted where needed: an unquoted 1000,5 would
            // arrive as a list of two strings.
            QCOMPARE(toolkit.value("MAIN-Left").typeId(), QMetaType::QString);
            QCOMPARE(toolkit.value("MAIN-Left").toString(), text);
            QCOMPARE(toolkit.value("x").toString(), "1");
            toolkit.setValue("MAIN-Top", text);
        }
        QCOMPARE(read("MAIN-Top"), text);
        QCOMPARE(read("MAIN-Left"), text);
    }

    // QSettings gives a leading @ a meaning of its own and stores a NUL in a special form, so
    // these texts are checked only through the storage's own write and read.
    void textsTheToolkitWouldTypeRoundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("leading at") << "@ByteArray(1)";
        QTest::newRow("doubled at") << "@@x";
        QTest::newRow("NUL") << QString("1") + QChar(0) + "2";
        // The text is U+0001, a, b, NUL, f. If a control character is stored as a hex escape, the
        // letters after it are hex digits too and must not be read as part of it.
        QTest::newRow("hex digits after a control") << QString("\x01"
                                                               "ab") +
                                                           QChar(0) + "f";
    }
    void textsTheToolkitWouldTypeRoundTrip() {
        QFETCH(QString, text);
        write("MAIN-Left", text);
        QCOMPARE(read("MAIN-Left"), text);
    }

    void aFailingWriteLeavesTheFileAsItWas_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason");
        QTest::newRow("disk full") << "full"
                                   << "no space left on device";
        QTest::newRow("room for part of the file") << "part"
                                                   << "no space left on device";
        QTest::newRow("file size limit") << "limit"
                                         << "file too large";
    }
    void aFailingWriteLeavesTheFileAsItWas() {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        QTemporaryDir mountPoint;
        // Optional because the limit row leaves the environment alone, and because the guard has
        // to end before the file system under it is unmounted.
        std::optional<ScopedEnv> home;
        QString filler;
        if (how != "limit") {
            if (!privateMounts)
                QSKIP("mounting a small file system needs root");
            // 64k is sixteen pages of 4096 bytes: enough for the settings file, and little enough
            // to fill quickly.
            QVERIFY(::mount("tmpfs", QFile::encodeName(mountPoint.path()).constData(), "tmpfs", 0,
                            "size=64k") == 0);
            // From here file() lies on the small file system, so this has to come before the
            // settings are written.
            home.emplace("XDG_CONFIG_HOME", QFile::encodeName(mountPoint.path()));
        }
        const QByteArray contents = largeSettings();
        QVERIFY(writeBytes(file(), contents));
        if (how != "limit") {
            // Fill what is left, then give back less than a new file needs.
            filler = mountPoint.path() + "/filler";
            // Unbuffered, so that the write that no longer fits reports it at once and ends the
            // loop below.
            QFile f(filler);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            // The part row gives back two of these pages, 8192 bytes, so a new copy of the 15560
            // bytes can begin but not finish; the full row gives back none.
            const QByteArray page(4096, 'x');
            while (f.write(page) == page.size()) {
            }
            f.close();
            if (how == "part")
                QVERIFY(f.resize(f.size() - 2 * page.size()));
        }

        QString error;
        {
            rlimit old;
            ::getrlimit(RLIMIT_FSIZE, &old);
            rlimit limited = old;
            // Only the soft limit is lowered, which lets the process raise it again without
            // privileges. It holds for all files the process writes, so it is in force for this
            // one call and lifted before anything is checked.
            limited.rlim_cur = 8192;
            // The storage, not the test, keeps SIGXFSZ from ending the process.
            if (how == "limit")
                ::setrlimit(RLIMIT_FSIZE, &limited);
            error = errorOf([&] { write("MAIN-Left", "1500"); });
            ::setrlimit(RLIMIT_FSIZE, &old);
        }
        // The message has to name the key, the value that was not saved and the file, so that the
        // user can tell what was lost and where.
        QVERIFY2(error.contains("\"MAIN-Left\"") && error.contains("\"1500\"") &&
                     error.contains(file()),
                 qPrintable(error));
        QVERIFY2(error.contains(reason, Qt::CaseInsensitive), qPrintable(error));
        QCOMPARE(fileBytes(file()), contents);
        // No half-written file is left beside it.
        QCOMPARE(QDir(QFileInfo(file()).path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{section + ".conf"});

        // With room again, the same write goes through and keeps the other keys.
        if (!filler.isEmpty())
            QVERIFY(QFile::remove(filler));
        write("MAIN-Left", "1500");
        // The expected bytes differ from the original in the one line only; 7500 occurs under
        // MAIN-Left alone.
        QCOMPARE(fileBytes(file()),
                 QByteArray(contents).replace("MAIN-Left=7500\n", "MAIN-Left=1500\n"));
        if (!filler.isEmpty()) {
            // The environment goes back first, so file() no longer points into the mount. The
            // unmount has to come before mountPoint is destroyed, since a folder with something
            // mounted on it cannot be removed.
            home.reset();
            QVERIFY(::umount(QFile::encodeName(mountPoint.path()).constData()) == 0);
        }
    }

    void notARegularFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("folder") << "folder";
        QTest::newRow("link to a device") << "device";
    }
    void notARegularFile() {
        QFETCH(QString, kind);
        QDir().mkpath(QFileInfo(file()).path());
        const QByteArray path = QFile::encodeName(file());
        if (kind == "fifo")
            QVERIFY(::mkfifo(path.constData(), 0600) == 0);
        else if (kind == "folder")
            QVERIFY(QDir().mkpath(file()));
        else
            QVERIFY(QFile::link("/dev/null", file()));

        ::alarm(10); // a start that waits on the path is ended, failing the test
        // Opening a FIFO for reading normally waits until somebody opens it for writing, so the
        // storage has to find out what the path is without such a wait.
        const QString readError = errorOf([&] { read("MAIN-Left"); });
        QVERIFY2(readError.contains("\"MAIN-Left\"") && readError.contains(file()) &&
                     readError.contains("not a regular file"),
                 qPrintable(readError));
        // For the link to a device only the read is checked; the FIFO and the folder have to
        // refuse the write as well.
        if (kind != "device") {
            const QString writeError = errorOf([&] { write("MAIN-Left", "1500"); });
            QVERIFY2(writeError.contains("\"1500\"") && writeError.contains("not a regular file"),
                     qPrintable(writeError));
        }
        ::alarm(0);
        // lstat looks at the link itself, where stat would follow it to the device. The check
        // shows that the refused calls did not replace what stood at the path.
        struct stat status;
        QVERIFY(::lstat(path.constData(), &status) == 0);
        QVERIFY(kind == "fifo"     ? S_ISFIFO(status.st_mode)
                : kind == "folder" ? S_ISDIR(status.st_mode)
                                   : S_ISLNK(status.st_mode));
    }

    void aLinkedFileIsWrittenThrough_data() {
        QTest::addColumn<bool>("relative");     // the link's text, from the settings folder
        QTest::addColumn<QString>("linkTo");    // in the folder elsewhere
        QTest::addColumn<QByteArray>("before"); // the target's contents; null: not there yet
        QTest::addColumn<QByteArray>("after");
        const QByteArray general = "[General]\nMAIN-Top=2\n";
        const QByteArray added = general + "MAIN-Left=1500\n";
        const QByteArray created = "[General]\nMAIN-Left=1500\n";
        QTest::newRow("absolute") << false << "mine.conf" << general << added;
        QTest::newRow("relative") << true << "mine.conf" << general << added;
        QTest::newRow("dangling") << false << "mine.conf" << QByteArray() << created;
        QTest::newRow("dangling, relative") << true << "mine.conf" << QByteArray() << created;
        QTest::newRow("link to a link") << false << "link.conf" << general << added;
    }
    void aLinkedFileIsWrittenThrough() {
        QFETCH(bool, relative);
        QFETCH(QString, linkTo);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath("mine.conf");
        if (!before.isNull())
            QVERIFY(writeBytes(target, before));
        // Made in each row but used only where linkTo names it; the settings path then leads
        // through two links to mine.conf.
        QVERIFY(QFile::link(target, elsewhere.filePath("link.conf")));
        const QString folder = QFileInfo(file()).path();
        QDir().mkpath(folder);
        const QString to = elsewhere.filePath(linkTo);
        // A relative link is resolved from the folder it stands in, not from the current folder,
        // so its text is worked out from the settings folder.
        QVERIFY(QFile::link(relative ? QDir(folder).relativeFilePath(to) : to, file()));
        write("MAIN-Left", "1500");
        // Renaming a new file over the settings path would turn the link into a regular file and
        // leave the target stale, so both the link and the target are checked.
        QVERIFY(QFileInfo(file()).isSymLink());
        QCOMPARE(fileBytes(target), after);
        QCOMPARE(read("MAIN-Left"), "1500");
    }

    // A file its user made read-only is left as it is, and the save is reported; as root too.
    void aWriteProtectedFileIsLeftAsItIs_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("0444") << 0444;
        QTest::newRow("0400") << 0400;
        QTest::newRow("0440") << 0440;
    }
    // Root may open a file for writing whatever its permission bits say, so under root a failing
    // open cannot be what reports the protection; the mode itself has to count.
    void aWriteProtectedFileIsLeftAsItIs() {
        QFETCH(int, mode);
        const QByteArray contents = "[General]\nMAIN-Left=7500\n";
        QVERIFY(writeBytes(file(), contents));
        QVERIFY(::chmod(QFile::encodeName(file()).constData(), mode_t(mode)) == 0);
        const QString error = errorOf([&] { write("MAIN-Left", "1500"); });
        QVERIFY2(error.contains("\"MAIN-Left\"") && error.contains("not writable") &&
                     error.contains(file()),
                 qPrintable(error));
        QCOMPARE(fileBytes(file()), contents);
        struct stat status;
        QVERIFY(::stat(QFile::encodeName(file()).constData(), &status) == 0);
        // The mask drops the file type bits and keeps the permissions. A write that swapped in a
        // new file could keep the contents right and still change these.
        QCOMPARE(int(status.st_mode & 07777), mode);
        // Made writable again, the save goes through.
        QVERIFY(::chmod(QFile::encodeName(file()).constData(), 0600) == 0);
        write("MAIN-Left", "1500");
        QCOMPARE(read("MAIN-Left"), "1500");
    }

    // What the store writes under a region reads back under it, for every region there is.
    void positionsRoundTripUnderEveryRegion_data() {
        QTest::addColumn<QString>("locale");
        const QStringList locales = installedLocales();
        // A failed check here fails the test instead of leaving it with few rows or none, which
        // would pass while testing next to nothing.
        QVERIFY2(locales.size() > 100, "every locale is installed (locales-all)");
        for (const QString &name : locales)
            QTest::addRow("%s", qPrintable(name)) << name;
    }
    void positionsRoundTripUnderEveryRegion() {
        QFETCH(QString, locale);
        // Cuts the encoding off the name: de_DE.utf8 becomes de_DE, and a name without a dot stays
        // whole.
        ScopedLocale region{QLocale(locale.section('.', 0, 0))};
        PlacementStore store(storage, executable);
        // The pairs bring a minus sign, a fraction, a value below one and both ends of the float
        // range. Floats near 123456792 lie 8 apart, and it is 8 times 15432099, so the literal is
        // held exactly.
        for (const auto &[left, top] : {std::pair{-615.f, 1000.5f}, std::pair{-0.25f, FLT_MAX},
                                        std::pair{-FLT_MAX, 123456792.f}}) {
            StoredWindow closing;
            closing.leftValue = left;
            closing.topValue = top;
            store.savePosition(closing, "MAIN");
            // A fresh window starts at 0, 0, so the positions compared below can only have come
            // from the file.
            StoredWindow opening;
            const QString error = errorOf([&] { store.restorePlacement(opening, "MAIN", {}); });
            QVERIFY2(error.isEmpty(), qPrintable(error + "\n" + fileBytes(file())));
            QCOMPARE(opening.leftValue, left);
            QCOMPARE(opening.topValue, top);
        }
    }

    // Files as earlier versions wrote them under these regions read as they did, and the same
    // positions are written as they were; the direction marks some regions' minus carried read too.
    void earlierFilesReadUnderTheirRegion_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("stored");  // MAIN-Left as the file holds it
        QTest::addColumn<QString>("written"); // what is written for the same position now
        QTest::newRow("en_US") << "en_US"
                               << "-615.5"
                               << "-615.5";
        QTest::newRow("de_DE") << "de_DE"
                               << "-615,5"
                               << "-615,5";
        QTest::newRow("fi_FI") << "fi_FI" << QStringLiteral(u"\u2212615,5")
                               << QStringLiteral(u"\u2212615,5");
        // The stored text begins with an invisible direction mark that has to be skipped in
        // reading. In the three marked rows the written text is the stored one without its mark;
        // in the others the two are the same.
        QTest::newRow("he_IL, marked") << "he_IL" << QStringLiteral(u"\u200e-615.5") << "-615.5";
        QTest::newRow("fa_IR, marked") << "fa_IR" << QStringLiteral(u"\u200e\u2212615\u066b5")
                                       << QStringLiteral(u"\u2212615\u066b5");
        QTest::newRow("ar_EG, marked")
            << "ar_EG" << QStringLiteral(u"\u061c-615\u066b5") << QStringLiteral(u"-615\u066b5");
    }
    void earlierFilesReadUnderTheirRegion() {
        QFETCH(QString, locale);
        QFETCH(QString, stored);
        QFETCH(QString, written);
        ScopedLocale region{QLocale(locale)};
        // Only the left position is in the file, so restoring also has to manage without a stored
        // top and raise no error.
        QVERIFY(writeBytes(file(), "[General]\nMAIN-Left=" + stored.toUtf8() + "\n"));
        PlacementStore store(storage, executable);
        StoredWindow window;
        const QString error = errorOf([&] { store.restorePlacement(window, "MAIN", {}); });
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(window.leftValue, -615.5f);
        // Saving the window just restored shows which decimal sign and which minus the region is
        // written with now.
        store.savePosition(window, "MAIN");
        QCOMPARE(read("MAIN-Left"), written);
    }

    // In the rows, "/@" stands for the path of the test's temporary folder, known only at run
    // time. Values without it are relative paths, empty or null.
    void whereTheFileLives_data() {
        QTest::addColumn<QByteArray>("configHome"); // null: unset
        QTest::addColumn<QByteArray>("home");
        QTest::addColumn<QString>("folder"); // under the test's folder; empty: no usable home

        QTest::newRow("config home")
            << QByteArray("/@/config") << QByteArray("/@/home") << "config";
        QTest::newRow("relative config home ignored")
            << QByteArray("relcfg") << QByteArray("/@/home") << "home/.config";
        QTest::newRow("empty config home")
            << QByteArray("") << QByteArray("/@/home") << "home/.config";
        QTest::newRow("no config home") << QByteArray() << QByteArray("/@/home") << "home/.config";
        QTest::newRow("config home without a home")
            << QByteArray("/@/config") << QByteArray() << "config";
        QTest::newRow("no home") << QByteArray() << QByteArray() << "";
        QTest::newRow("relative home") << QByteArray() << QByteArray("home") << "";
        QTest::newRow("relative config home, no home")
            << QByteArray("relcfg") << QByteArray() << "";
    }
    void whereTheFileLives() {
        QFETCH(QByteArray, configHome);
        QFETCH(QByteArray, home);
        QFETCH(QString, folder);
        QTemporaryDir dir;
        const QByteArray root = QFile::encodeName(dir.path());
        // A null value has nothing to replace and stays null, so the guard unsets the variable.
        // Both guards are declared after dir and so end before the folder is removed.
        ScopedEnv config("XDG_CONFIG_HOME", QByteArray(configHome).replace("/@", root));
        ScopedEnv homeEnv("HOME", QByteArray(home).replace("/@", root));
        const QString start = QDir::currentPath();
        // With the temporary folder as the current one, a relative path wrongly put to use would
        // leave its traces there, where the last checks look.
        QVERIFY(QDir::setCurrent(dir.path()));
        const QString error = errorOf([&] { write("MAIN-Left", "1500"); });
        const QString readError = errorOf([&] { read("MAIN-Left"); });
        // Put back before the results are checked, because a failing check returns from the
        // function at once and would leave later tests in a deleted folder.
        QVERIFY(QDir::setCurrent(start));

        if (folder.isEmpty()) {
            // Reading has to fail as writing does: returning the default would hide that there is
            // no place for settings.
            for (const QString &e : {error, readError})
                QVERIFY2(e.contains("no folder to keep the settings in") && e.contains("HOME"),
                         qPrintable(e));
        } else {
            QCOMPARE(error, QString());
            const QString expected = dir.path() + "/" + folder + "/VT-ZARN-ON/VT-ZARN-ON.conf";
            QCOMPARE(file(), expected);
            QCOMPARE(fileBytes(expected), "[General]\nMAIN-Left=1500\n");
        }
        // Nothing was made in the start folder; nothing at all without a usable home.
        QVERIFY(!QFileInfo::exists(dir.filePath("relcfg")));
        // The listing takes in files and folders, so it also catches a folder made from the
        // relative HOME.
        if (folder.isEmpty())
            QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                     QStringList());
    }
};

// Runs on a QCoreApplication, which is enough for files, processes and locales, so the test needs
// no display.
QTEST_GUILESS_MAIN(TestSettingsStorage)
#include "test_settings_storage.moc"
