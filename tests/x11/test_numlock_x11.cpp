// The key-tap backend on a real X server: a tap toggles Num Lock and resets the idle counter,
// the focused window sees one press and one release, the double tap on real timers leaves
// Num Lock as it was, under every layout only Num Lock reaches the window, and a keyboard with
// no key to spare for Num Lock is reported.

#include "heartbeat/numlock_double_tap.h"
#include "platform/adaptor.h"
#include "platform/linux/timerfd_timers.h"
#include "platform/x11/x11_desktop.h"
#include "support/thrown.h"
#include "support/x11_support.h"

#include <QProcess>
#include <QTest>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace x11test;

namespace {

void setNumLock(const XClient &x, bool on) {
    const unsigned mask = XkbKeysymToModifiers(x.display(), XK_Num_Lock);
    XkbLockModifiers(x.display(), XkbUseCoreKbd, mask, on ? mask : 0);
    x.sync();
}

// A tap as the double tap makes it: a shell of its own, over the X11 desktop.
void tap(const QString &keys = QStringLiteral("{NUMLOCK}")) {
    platform::x11::X11Desktop desktop;
    platform::DesktopShellFactory(desktop).create()->SendKeys(keys);
}

} // namespace

class TestNumLockX11 : public QObject {
    Q_OBJECT

    XClient x;
    bool numLockAtStart = false;

private slots:
    void initTestCase() { numLockAtStart = x.numLockOn(); }
    void cleanupTestCase() { setNumLock(x, numLockAtStart); }

    void aTapTogglesNumLock_data() {
        QTest::addColumn<bool>("on");
        QTest::newRow("from off") << false;
        QTest::newRow("from on") << true;
    }
    void aTapTogglesNumLock() {
        QFETCH(bool, on);
        setNumLock(x, on);
        QCOMPARE(x.numLockOn(), on);
        tap();
        // The backend syncs, so the server has acted on the key when the tap returns.
        QCOMPARE(x.numLockOn(), !on);
        tap();
        QCOMPARE(x.numLockOn(), on);
    }

    void aTapResetsTheIdleCounter() {
        QTest::qWait(1500);
        const unsigned long before = x.idleMilliseconds();
        QVERIFY2(before > 1000, qPrintable(QString::number(before)));
        tap();
        const unsigned long after = x.idleMilliseconds();
        QVERIFY2(after < 200, qPrintable(QString::number(after)));
        tap();
    }

    void theDoubleTapLeavesNumLockAsItWas_data() {
        QTest::addColumn<bool>("on");
        QTest::newRow("from off") << false;
        QTest::newRow("from on") << true;
    }
    void theDoubleTapLeavesNumLockAsItWas() {
        QFETCH(bool, on);
        setNumLock(x, on);
        platform::TimerFdFactory timers;
        const auto NUMLOCK_TIMER_1 = timers.createTimer(QStringLiteral("NUMLOCK_TIMER_1"), false);
        const auto NUMLOCK_TIMER_2 = timers.createTimer(QStringLiteral("NUMLOCK_TIMER_2"), false);
        ColourPatch ZARN_BACKGROUND_LABEL(QString(), colours::cyan, nullptr);
        platform::x11::X11Desktop desktop;
        platform::DesktopShellFactory shell(desktop);
        NumLockDoubleTap doubleTap(*NUMLOCK_TIMER_1, *NUMLOCK_TIMER_2, ZARN_BACKGROUND_LABEL,
                                   shell);
        QList<bool> afterEachTap;
        NUMLOCK_TIMER_1->onTimer([&] {
            doubleTap.firstTap();
            afterEachTap << x.numLockOn();
        });
        NUMLOCK_TIMER_2->onTimer([&] {
            doubleTap.secondTap();
            afterEachTap << x.numLockOn();
        });
        doubleTap.setUp();
        NUMLOCK_TIMER_1->setEnabled(true); // as the heartbeat's restart does

        QTRY_COMPARE_WITH_TIMEOUT(afterEachTap.size(), 2, 5000);
        QTest::qWait(1000); // neither timer fires again
        QCOMPARE(afterEachTap, (QList<bool>{!on, on}));
        QCOMPARE(x.numLockOn(), on);
        QCOMPARE(ZARN_BACKGROUND_LABEL.backColor(), colours::black);
    }

    void onlyNumLockIsSent() {
        const bool on = x.numLockOn();
        const QString error = thrownMessage([] { tap(QStringLiteral("{CAPSLOCK}")); });
        QVERIFY2(error.contains("{CAPSLOCK}"), qPrintable(error));
        QCOMPARE(x.numLockOn(), on);
    }

    // Under each keyboard layout the focused window gets Num Lock and nothing else: the key
    // that means Num_Lock as the keyboard stands, or, where none does, a key with no meaning
    // lent Num_Lock for the tap and given back.
    void onlyNumLockReachesTheWindow_data() {
        QTest::addColumn<QStringList>("layout"); // setxkbmap's arguments
        QTest::addColumn<QString>("remap");      // then keys changed as xmodmap would
        QTest::addColumn<bool>("lent");          // no key means Num_Lock
        QTest::addColumn<bool>("on");            // Num Lock at the start
        struct Layout {
            const char *name;
            QStringList layout;
            QString remap;
            bool lent;
        };
        const Layout layouts[] = {
            {"us", {"us"}, "", false},
            {"de", {"de"}, "", false},
            {"de(neo)", {"de", "-variant", "neo"}, "", true},
            {"fr", {"fr"}, "", false},
            {"no Num_Lock", {"us"}, "77=", true},
            {"Num_Lock shifted on 1", {"us"}, "10=1 Num_Lock", false},
            // The Caps Lock key in the Lock modifier carrying Num_Lock makes the Num Lock key
            // lock Caps Lock too.
            {"Num_Lock shifted on Caps Lock", {"us"}, "66=Caps_Lock Num_Lock", true},
            {"Num_Lock only shifted", {"us"}, "77=;66=Caps_Lock Num_Lock", true},
            {"Num_Lock only in another group", {"us"}, "77=;10=1 exclam NoSymbol Num_Lock", true},
        };
        for (const Layout &l : layouts)
            for (const bool on : {false, true})
                QTest::addRow("%s, from %s", l.name, on ? "on" : "off")
                    << l.layout << l.remap << l.lent << on;
    }
    void onlyNumLockReachesTheWindow() {
        QFETCH(QStringList, layout);
        QFETCH(QString, remap);
        QFETCH(bool, lent);
        QFETCH(bool, on);
        QCOMPARE(QProcess::execute("setxkbmap", layout), 0);
        remapKeys(remap);
        const XWindow w = x.createWindow(QStringLiteral("key target"), QRect(100, 100, 200, 100));
        XSelectInput(x.display(), w, KeyPressMask | KeyReleaseMask);
        x.activate(w);
        QVERIFY(waitFor([&] { return x.inputFocus() == w; }));
        XkbLockModifiers(x.display(), XkbUseCoreKbd, Mod2Mask, on ? Mod2Mask : 0);
        x.sync();
        const unsigned locked = lockedModifiers();
        const QByteArray keyboard = keyboardMaps();
        QTest::qWait(300);

        QString error = thrownMessage([] { tap(); });
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(x.idleMilliseconds() < 200);
        QCOMPARE(lockedModifiers(), locked ^ Mod2Mask);
        QCOMPARE(keyboardMaps(), keyboard);
        error = thrownMessage([] { tap(); });
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(lockedModifiers(), locked);

        QList<std::pair<int, KeyCode>> events;
        auto collect = [&] {
            XEvent event;
            while (XCheckWindowEvent(x.display(), w, KeyPressMask | KeyReleaseMask, &event))
                events << std::pair{event.type, KeyCode(event.xkey.keycode)};
            return events.size() >= 4;
        };
        QVERIFY(waitFor(collect, 2000));
        QTest::qWait(200); // and nothing after them
        collect();
        x.destroyWindow(w);
        QCOMPARE(events.size(), 4);
        const KeyCode key = events[0].second;
        for (int i = 0; i < events.size(); ++i)
            QCOMPARE(events[i], (std::pair{i % 2 ? KeyRelease : KeyPress, key}));
        // A lent key means nothing before and after the tap, so no program reads it as a key.
        QCOMPARE(meaning(key), lent ? NoSymbol : XK_Num_Lock);
        QCOMPARE(keyboardMaps(), keyboard);
        QVERIFY(!loanNoted());
    }

    // A copy killed while it had a key lent leaves that key meaning Num_Lock, and its note of
    // the loan on the root window; the next start gives the key back, so it is never taken for
    // the keyboard's own Num Lock key. A key noted but given another meaning since, and a spare
    // key the user made Num_Lock, are left as they are.
    void aKeyLeftLentIsGivenBackAtTheNextStart_data() {
        QTest::addColumn<bool>("noted");
        QTest::addColumn<QString>("since"); // what the key was made to mean after the kill
        QTest::newRow("noted, still lent") << true << QString();
        QTest::newRow("noted, remapped since") << true << "a";
        QTest::newRow("the user's own, not noted") << false << QString();
    }
    void aKeyLeftLentIsGivenBackAtTheNextStart() {
        QFETCH(bool, noted);
        QFETCH(QString, since);
        QCOMPARE(QProcess::execute("setxkbmap", {"us", "-option", ""}), 0);
        int min = 0, max = 0;
        XDisplayKeycodes(x.display(), &min, &max);
        KeyCode key = KeyCode(max);
        while (key > min && meaning(key) != NoSymbol)
            --key;
        QVERIFY(meaning(key) == NoSymbol);
        const unsigned locked = lockedModifiers();
        const QByteArray keyboard = keyboardMaps();
        remapKeys(QStringLiteral("%1=Num_Lock").arg(key));
        XModifierKeymap *modifiers = XGetModifierMapping(x.display());
        modifiers = XInsertModifiermapEntry(modifiers, key, Mod2MapIndex);
        QCOMPARE(XSetModifierMapping(x.display(), modifiers), MappingSuccess);
        XFreeModifiermap(modifiers);
        const Atom note = x.atom("_VT_ZARN_ON_LENT_KEY");
        XDeleteProperty(x.display(), x.root(), note);
        if (noted) {
            const long lent = key;
            XChangeProperty(x.display(), x.root(), note, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(&lent), 1);
        }
        if (!since.isEmpty())
            remapKeys(QStringLiteral("%1=%2").arg(key).arg(since));
        x.sync();

        { platform::x11::X11Desktop started; }
        if (noted && since.isEmpty())
            QCOMPARE(keyboardMaps(), keyboard);
        else
            QCOMPARE(meaning(key), since.isEmpty() ? XK_Num_Lock : XStringToKeysym("a"));
        QVERIFY2(!loanNoted(), "the note of the loan is still there");
        if (since.isEmpty()) { // a tap and a second one, by whichever key means Num Lock now
            const QString error = thrownMessage([] {
                tap();
                tap();
            });
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(lockedModifiers(), locked);
        }
        QCOMPARE(QProcess::execute("setxkbmap", {"us"}), 0);
    }

    // Last: it fills the keyboard of the server that the other tests share.
    void aKeyboardWithoutNumLockOrSpareKeyIsReported() {
        QCOMPARE(QProcess::execute("setxkbmap", {"us"}), 0);
        int min = 0, max = 0;
        XDisplayKeycodes(x.display(), &min, &max);
        QString remap = "77=";
        for (int key = min; key <= max; ++key)
            if (meaning(KeyCode(key)) == NoSymbol)
                remap += QStringLiteral(";%1=VoidSymbol").arg(key);
        remapKeys(remap);
        const unsigned locked = lockedModifiers();
        const QByteArray keyboard = keyboardMaps();
        const QString error = thrownMessage([] { tap(); });
        QVERIFY2(error.contains("no key for Num Lock"), qPrintable(error));
        QCOMPARE(lockedModifiers(), locked);
        QCOMPARE(keyboardMaps(), keyboard);
        QCOMPARE(QProcess::execute("setxkbmap", {"us"}), 0);
    }

private:
    // Keys given symbols as xmodmap's "keycode K = SYM..." does: "K=SYM SYM;K=".
    void remapKeys(const QString &remap) {
        for (const QString &change : remap.split(';', Qt::SkipEmptyParts)) {
            std::vector<KeySym> syms;
            for (const QString &name : change.section('=', 1).split(' ', Qt::SkipEmptyParts))
                syms.push_back(name == "NoSymbol" ? NoSymbol : XStringToKeysym(qPrintable(name)));
            if (syms.empty())
                syms.push_back(NoSymbol);
            XChangeKeyboardMapping(x.display(), change.section('=', 0, 0).toInt(), int(syms.size()),
                                   syms.data(), 1);
        }
        x.sync();
    }

    // Whether the root window holds a note of a key lent.
    bool loanNoted() const {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        XGetWindowProperty(x.display(), x.root(), x.atom("_VT_ZARN_ON_LENT_KEY"), 0, 1, False,
                           AnyPropertyType, &type, &format, &count, &after, &data);
        if (data)
            XFree(data);
        return type != None;
    }

    // What a key means in the current group with no modifier held, by the server's keymap now.
    KeySym meaning(KeyCode key) const {
        XkbDescPtr xkb = XkbGetMap(x.display(), XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
        XkbStateRec state;
        XkbGetState(x.display(), XkbUseCoreKbd, &state);
        unsigned consumed = 0;
        KeySym sym = NoSymbol;
        XkbTranslateKeyCode(xkb, key, XkbBuildCoreState(0, state.group), &consumed, &sym);
        XkbFreeKeyboard(xkb, 0, True);
        return sym;
    }

    unsigned lockedModifiers() const {
        XkbStateRec state;
        XkbGetState(x.display(), XkbUseCoreKbd, &state);
        return state.locked_mods;
    }

    // The server's whole keyboard and modifier maps, to compare.
    QByteArray keyboardMaps() const {
        int min = 0, max = 0, perCode = 0;
        XDisplayKeycodes(x.display(), &min, &max);
        KeySym *map = XGetKeyboardMapping(x.display(), KeyCode(min), max - min + 1, &perCode);
        QByteArray maps(reinterpret_cast<const char *>(map),
                        qsizetype(sizeof(KeySym)) * (max - min + 1) * perCode);
        XFree(map);
        XModifierKeymap *modifiers = XGetModifierMapping(x.display());
        maps += QByteArray(reinterpret_cast<const char *>(modifiers->modifiermap),
                           8 * modifiers->max_keypermod);
        XFreeModifiermap(modifiers);
        return maps;
    }
};

QTEST_MAIN(TestNumLockX11)
#include "test_numlock_x11.moc"
