// The main window on the offscreen platform: its controls, the load step's writes in order,
// its placement and the unload step.

#include "scanner_window/zarn_on_main.h"
#include "support/main_window_fixture.h"
#include "ui/twips.h"

#include <QAccessible>
#include <QFontInfo>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTest>

// Drives the real main window against a test platform and compares what it shows, writes and
// stores with fixed expectations. A window is built, but not loaded, before every test row, so a
// test can look at the state after construction or go on in the order load(), show(), close(). The
// test platform holds the shared state: its journal lists reads and writes in the order they
// happened, its clock runs the timers on virtual time, and its settings file carries the placement
// in and out. Tests that check the journal clear it just before the step they look at.
class TestMainWindow : public QObject, MainWindowFixture {
    Q_OBJECT

    QString stored(const QString &key) {
        // Reads the INI file directly, not through the window, so a test sees what was stored. An
        // absent key comes back as an empty string.
        return QSettings(test->settingsFile(), QSettings::IniFormat).value(key).toString();
    }

private slots:
    // QtTest calls init() and cleanup() around every data row, so no row works on the window of
    // the row before.
    void init() { makeMainWindow(Stage::created); }
    void cleanup() { dropMainWindow(); }

    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("twips");
        QTest::addColumn<QString>("text");
        QTest::newRow("title strip") << "VANTREL_TITLE" << QRect(120, 0, 1935, 255) << "VANTREL";
        QTest::newRow("panel") << "ZARN_BACKGROUND_LABEL" << QRect(120, 240, 1935, 375) << "";
        // The lamps stand 240 twips apart but are 255 wide. At 15 twips a pixel, lamp 1 covers
        // columns 16 to 32 and lamp 2 columns 32 to 48, so neighbours share one column.
        for (int k = 1; k <= 7; ++k)
            QTest::addRow("lamp %d", k)
                << QStringLiteral("ZARN_LABEL_%1").arg(k) << QRect(240 * k, 360, 255, 135) << "";
        QTest::newRow("caption") << "HEARTBEAT_TIMER_LABEL" << QRect(120, 720, 855, 255)
                                 << "Auto-Beat";
        QTest::newRow("countdown")
            << "HEARTBEAT_COUNTDOWN_TEXTBOX" << QRect(120, 960, 975, 315) << "--:--:--";
        QTest::newRow("about") << "ABOUT_BUTTON" << QRect(1200, 720, 855, 495) << "About";
    }
    void controls() {
        QFETCH(QString, name);
        QFETCH(QRect, twips);
        QFETCH(QString, text);
        auto *control = window->findChild<QWidget *>(name);
        QVERIFY(control);
        QCOMPARE(control->geometry(),
                 twipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
        // Read by property name because the controls are of different classes. A control without a
        // text property gives an invalid variant and so "", which is what the panel and lamp rows
        // expect.
        QString shown = control->property("text").toString();
        QCOMPARE(shown, text);
    }

    // What the desktop keeps from the program shows on the panel, and nothing when it keeps
    // nothing.
    void panelTooltipTellsTheLimitation_data() {
        QTest::addColumn<QString>("limitation");
        QTest::newRow("none") << QString();
        QTest::newRow("no key input") << QStringLiteral("The compositor takes no keys.");
    }
    void panelTooltipTellsTheLimitation() {
        QFETCH(QString, limitation);
        // The window from init() goes first, so the limitation is in place before the new one is
        // built. This covers the text taken at construction; the next test covers a later change.
        window.reset();
        test->platform.limitation = limitation;
        window = std::make_unique<ZARN_ON_MAIN>(test->platform);
        QCOMPARE(window->findChild<QWidget *>("ZARN_BACKGROUND_LABEL")->toolTip(), limitation);
    }
    // A limitation learned while the window runs (a permission answered later) shows at once.
    void panelTooltipFollowsTheLimitation() {
        test->platform.limitation = QString();
        window = std::make_unique<ZARN_ON_MAIN>(test->platform);
        // No event loop runs between this line and the check, so the tooltip has to change within
        // the assignment itself.
        test->platform.limitation = QStringLiteral("Kept from idling without key input.");
        QCOMPARE(window->findChild<QWidget *>("ZARN_BACKGROUND_LABEL")->toolTip(),
                 QStringLiteral("Kept from idling without key input."));
    }

    void lookOfTheControls() {
        QCOMPARE(window->objectName(), QStringLiteral("ZARN_ON_MAIN"));
        QCOMPARE(window->windowTitle(), QString(13, QLatin1Char(' ')) + "ZARN-ON-V2");
        const Qt::WindowFlags flags = window->windowFlags();
        // Qt::Tool is a combination of bits that a plain window partly shares, so the type is
        // masked out and compared whole rather than tested with a single &.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        // Qt does not set this attribute by default for tool windows; without it, closing the
        // window would not end the program.
        QVERIFY(window->testAttribute(Qt::WA_QuitOnClose));
        // value(0) gives an invalid size when the icon has no sizes, so an icon that failed to
        // load fails the comparison instead of reading past the list.
        QCOMPARE(window->windowIcon().availableSizes().value(0), QSize(100, 100));

        for (QWidget *w : std::initializer_list<QWidget *>{window->VANTREL_TITLE,
                                                           window->HEARTBEAT_TIMER_LABEL}) {
            QCOMPARE(w->font().pointSizeF(), 8.25);
            QCOMPARE(w->font().weight(), QFont::Bold);
        }
        // QFontInfo tells the font really used, QFont the one asked for. The family and boldness
        // are checked on the first, the size on the request.
        const QFontInfo resolved(window->HEARTBEAT_COUNTDOWN_TEXTBOX->font());
        QVERIFY2(resolved.family() == "Arial" || resolved.family() == "Liberation Sans",
                 qPrintable(resolved.family()));
        QCOMPARE(window->HEARTBEAT_COUNTDOWN_TEXTBOX->font().pointSizeF(), 9.75);
        QVERIFY(resolved.bold());

        QCOMPARE(window->VANTREL_TITLE->palette().color(QPalette::Window), QColor(0, 0, 0));
        QCOMPARE(window->VANTREL_TITLE->palette().color(QPalette::WindowText), QColor(0, 255, 0));
        QCOMPARE(window->VANTREL_TITLE->alignment(), Qt::AlignCenter);
        QVERIFY(window->VANTREL_TITLE->frameShape() != QFrame::NoFrame);
        QCOMPARE(window->HEARTBEAT_TIMER_LABEL->frameShape(), QFrame::NoFrame);
        auto *box = window->HEARTBEAT_COUNTDOWN_TEXTBOX;
        // A line edit paints its background and text from Base and Text, a label from Window and
        // WindowText, hence the different roles from those checked on the title.
        QCOMPARE(box->palette().color(QPalette::Base), QColor(0, 0, 0));
        QCOMPARE(box->palette().color(QPalette::Text), QColor(0, 255, 0));
        QCOMPARE(box->alignment(), Qt::AlignCenter);
        QVERIFY(box->isReadOnly());
        // Created red and black; the load step darkens the lamps.
        for (const ColourPatch *lamp : window->ZARN_LABEL)
            QCOMPARE(lamp->backColor(), colours::red);
        QCOMPARE(window->ZARN_BACKGROUND_LABEL->backColor(), colours::black);
    }

    // The lamps overlap their neighbours by 15 twips; the higher lamp's colour shows there, in
    // either order of colours, and the panel shows around them.
    void theHigherLampCoversTheOverlap() {
        // Both orders are needed: with one alone, a fixed colour winning in the shared column
        // could pass for the right stacking at half of the overlaps.
        for (const auto &[even, odd] :
             {std::pair{colours::red, colours::black}, std::pair{colours::black, colours::red}}) {
            for (int k = 0; k < 7; ++k)
                window->ZARN_LABEL[k]->setBackColor(k % 2 ? odd : even);
            const QImage shot = window->grab().toImage();
            for (int k = 0; k < 7; ++k) {
                const QRect lamp = window->ZARN_LABEL[k]->geometry();
                const QColor own = (k % 2 ? odd : even).toQColor();
                // The first column of a lamp may be shared with the lamp before it, so the sample
                // is taken one further in: column 33 for the lamp that covers 32 to 48.
                QCOMPARE(shot.pixelColor(lamp.left() + 1, lamp.center().y()), own);
                if (k < 6) {
                    // The shared area is one column wide, and the neighbour with the higher index
                    // has to show there, so the expected colour is the opposite of this lamp's
                    // own.
                    const QRect overlap = lamp & window->ZARN_LABEL[k + 1]->geometry();
                    QVERIFY(!overlap.isEmpty());
                    QCOMPARE(shot.pixelColor(overlap.center()), (k % 2 ? even : odd).toQColor());
                }
            }
            // The panel starts at column 8 and the first lamp at 16, so column 10 shows the panel
            // alone.
            const QRect panel = window->ZARN_BACKGROUND_LABEL->geometry();
            QCOMPARE(shot.pixelColor(panel.left() + 2, panel.center().y()), QColor(0, 0, 0));
        }
        // The last pass left the odd indexes red. A panel recoloured afterwards must still be
        // painted beneath them, so lamp index 1 stays red while the free panel area turns cyan.
        window->ZARN_BACKGROUND_LABEL->setBackColor(colours::cyan);
        const QImage shot = window->grab().toImage();
        QCOMPARE(shot.pixelColor(window->ZARN_LABEL[1]->geometry().center()),
                 colours::red.toQColor());
        QCOMPARE(
            shot.pixelColor(window->ZARN_BACKGROUND_LABEL->geometry().topLeft() + QPoint(2, 10)),
            colours::cyan.toQColor());
    }

    void stackingAndFocus() {
        const QObjectList children = window->children();
        // Qt keeps sibling widgets in children() in stacking order, and raise() or lower() moves
        // them within it. A widget that is not a direct child gives -1.
        auto depth = [&](QWidget *w) { return children.indexOf(w); }; // later lies higher
        QCOMPARE(depth(window->ZARN_BACKGROUND_LABEL), 0);
        QVERIFY(depth(window->VANTREL_TITLE) > depth(window->ZARN_BACKGROUND_LABEL));
        for (int k = 1; k < 7; ++k)
            QVERIFY(depth(window->ZARN_LABEL[k]) > depth(window->ZARN_LABEL[k - 1]));
        for (QWidget *label : {static_cast<QWidget *>(window->HEARTBEAT_TIMER_LABEL),
                               static_cast<QWidget *>(window->ZARN_LABEL[6])}) {
            QVERIFY(depth(window->HEARTBEAT_COUNTDOWN_TEXTBOX) > depth(label));
            QVERIFY(depth(window->ABOUT_BUTTON) > depth(label));
        }
        for (QWidget *label : window->findChildren<QLabel *>())
            QCOMPARE(label->focusPolicy(), Qt::NoFocus);

        window->load();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The button, not the countdown, has the focus at the start, although the countdown takes
        // part in the Tab order.
        QCOMPARE(window->focusWidget(), window->ABOUT_BUTTON);
        QTest::keyClick(window.get(), Qt::Key_Tab);
        QCOMPARE(window->focusWidget(), window->HEARTBEAT_COUNTDOWN_TEXTBOX);
        // The user cannot type into the countdown.
        QTest::keyClicks(window->HEARTBEAT_COUNTDOWN_TEXTBOX, "12");
        QCOMPARE(window->HEARTBEAT_COUNTDOWN_TEXTBOX->text(), QStringLiteral("--:--:--"));
    }

    // What a screen reader is told: the countdown named by its caption, which is its label,
    // and the panel by what it shows; the texts on the screen stay as they are.
    void aScreenReaderIsToldWhatTheControlsShow() {
        QAccessibleInterface *box =
            QAccessible::queryAccessibleInterface(window->HEARTBEAT_COUNTDOWN_TEXTBOX);
        QVERIFY(box);
        QCOMPARE(box->role(), QAccessible::EditableText);
        QCOMPARE(box->text(QAccessible::Name), QStringLiteral("Auto-Beat"));
        // The name is told beside the countdown's value, not in its place.
        QCOMPARE(box->text(QAccessible::Value), QStringLiteral("--:--:--"));
        bool labelled = false;
        // The name alone could have been set as a plain text; the relation proves that the caption
        // itself is tied to the countdown.
        for (const auto &[other, relation] : box->relations(QAccessible::Label))
            labelled |= other->object() == window->HEARTBEAT_TIMER_LABEL;
        QVERIFY2(labelled, "the caption is not the countdown's label");
        QCOMPARE(window->HEARTBEAT_TIMER_LABEL->text(), QStringLiteral("Auto-Beat"));

        QAccessibleInterface *panel =
            QAccessible::queryAccessibleInterface(window->ZARN_BACKGROUND_LABEL);
        QVERIFY(panel);
        QCOMPARE(panel->text(QAccessible::Name), QStringLiteral("Lamp sweep"));
        const QString description = panel->text(QAccessible::Description);
        // Phrases are checked rather than the full text, so the wording may change but not these
        // facts. The 100 ms is the interval the load step gives the ZARN_RED timers; the two have
        // to change together.
        for (const char *said : {"red light sweeps", "seven lamps", "100 ms", "cyan", "restarts",
                                 "green at the first", "black again at the second"})
            QVERIFY2(description.contains(QLatin1String(said)), qPrintable(description));
    }

    void loadStepWritesInOrder() {
        // Entries from construction are dropped, because the comparison below is exact: one
        // additional, absent or swapped entry fails it.
        test->journal.entries.clear();
        window->load();
        QStringList expected{"read VT-ZARN-ON/MAIN-Left",     "read VT-ZARN-ON/MAIN-Top",
                             "read VT-ZARN-ON/MAIN-Width",    "read VT-ZARN-ON/MAIN-Height",
                             "AlwaysOnTopTimer.Enabled=true", "AlwaysOnTopTimer.Interval=1000"};
        // All sixteen timers get their interval, but the first alone starts enabled. For each one,
        // Enabled is written before Interval.
        for (int k = 1; k <= 16; ++k)
            expected << QStringLiteral("ZARN_RED_TIMER_%1.Enabled=%2")
                            .arg(k)
                            .arg(k == 1 ? "true" : "false")
                     << QStringLiteral("ZARN_RED_TIMER_%1.Interval=100").arg(k);
        expected << "NUMLOCK_TIMER_1.Enabled=false"
                 << "NUMLOCK_TIMER_1.Interval=750"
                 << "NUMLOCK_TIMER_2.Enabled=false"
                 << "NUMLOCK_TIMER_2.Interval=750"
                 << "HEARTBEAT_TIMER.Enabled=true"
                 << "HEARTBEAT_TIMER.Interval=1000";
        QCOMPARE(test->journal.entries, expected);

        for (const ColourPatch *lamp : window->ZARN_LABEL)
            QCOMPARE(lamp->backColor(), colours::black);
        // The countdown is held as a fraction of a day: 301 / 86400 stands for 301 seconds.
        // QCOMPARE on doubles is fuzzy, so rounding in the product does no harm.
        QCOMPARE(window->heartbeat().HEARTBEAT_COUNTDOWN_TIME * 86400, 301.0);
        // Loading leaves the placeholder in place; the clock has not moved, so the one-second
        // heartbeat timer has not fired yet.
        QCOMPARE(window->HEARTBEAT_COUNTDOWN_TEXTBOX->text(), QStringLiteral("--:--:--"));
        QCOMPARE(window->ZARN_BACKGROUND_LABEL->backColor(), colours::black);
    }

    void firstStartTakesTheDefaultPlacement() {
        window->load();
        // The frame depends on the desktop. Where it reports none, the standard frame is used, and
        // the expected client size is worked out from the same value.
        const QMargins frame =
            test->windows.frameExtents(*window).value_or(WindowPlacement::standardFrame);
        // 1000 / 15 is 66.67, rounded to 67.
        QCOMPARE(window->frameGeometry().topLeft(), QPoint(67, 67)); // 1000 twips
        QCOMPARE(window->size(), QSize(153, 115).shrunkBy(frame));   // 2295 x 1725 outer
        // The placement still answers with the 1000 it was given, not with 67 * 15 = 1005 worked
        // back from the pixels.
        QCOMPARE(window->placement().left(), 1000.f);
        QCOMPARE(window->placement().top(), 1000.f);
    }

    void unloadSavesLeftThenTopOnly() {
        window->load();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // In twips this is 200 * 15 = 3000 and 100 * 15 = 1500, the values expected in the file.
        window->move(200, 100);
        window->resize(300, 300); // the size is never stored
        test->journal.entries.clear();
        window->close();
        // Other entries, such as timer writes, are left out. Reads stay in, so a read during the
        // unload step would fail the comparison.
        test->journal.entries = test->journal.entries.filter(QRegularExpression("^(read|write) "));
        QCOMPARE(test->journal.entries, (QStringList{"write VT-ZARN-ON/MAIN-Left=3000",
                                                     "write VT-ZARN-ON/MAIN-Top=1500"}));
        // Exactly two keys: the defaults taken at load for width and height must not find their
        // way into the file either.
        QCOMPARE(QSettings(test->settingsFile(), QSettings::IniFormat).allKeys(),
                 (QStringList{"MAIN-Left", "MAIN-Top"}));

        // The window's timers went with it.
        test->clock.clearFirings();
        // Five seconds is several periods of each timer that the load step enabled, so one still
        // alive would show up.
        test->clock.advance(5000);
        QVERIFY(test->clock.firings().empty());
    }

    void anUnmovedWindowSavesWhatItWasGiven() {
        // 1000 twips is no whole pixel; closing without a move must not creep to 1005.
        window->load();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->close();
        QCOMPARE(stored("MAIN-Left"), QStringLiteral("1000"));
        QCOMPARE(stored("MAIN-Top"), QStringLiteral("1000"));
    }

    void aMinimiseIsUndoneWhereTheWindowWas() {
        window->load();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->move(200, 100);
        // The window has no minimise button, but the state can still be asked for from outside.
        // The checks follow without an event loop turn, so it has to be undone at once.
        window->setWindowState(Qt::WindowMinimized);
        QVERIFY(!window->isMinimized());
        QVERIFY(window->isVisible());
        QCOMPARE(window->pos(), QPoint(200, 100));
    }

    // What is stored is applied, unless the window would then show less than its caption
    // strip on every screen: then it comes up whole on the nearest screen, and the file is
    // left alone.
    void storedPlacementIsApplied_data() {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("top");
        QTest::addColumn<QPoint>("corner"); // where the frame's corner lands, in pixels
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The place for a whole window in the lower right corner: 200 is the stored width of 3000
        // twips, 115 the default height of 1725. QRect::right() and bottom() name the last pixel
        // inside, hence the + 1.
        const QPoint lowerRight(screen.right() + 1 - 200, screen.bottom() + 1 - 115);
        // -1500 twips is -100 pixels, so half of the 200 pixel width still shows and the position
        // is kept.
        QTest::newRow("partly off the left edge") << "-1500"
                                                  << "3000" << QPoint(-100, 200);
        // Ten pixels short of the last one leaves 11 by 11 pixels in view, too little, so the
        // window is moved in whole.
        QTest::newRow("a sliver in the corner")
            << QString::number((screen.right() - 10) * 15)
            << QString::number((screen.bottom() - 10) * 15) << lowerRight;
        // The left edge alone would have been accepted, as in the first row, but once the window
        // is moved it comes in on both axes: x goes from -100 to 0.
        QTest::newRow("far below every screen") << "-1500"
                                                << "300000" << QPoint(0, lowerRight.y());
        QTest::newRow("far beyond every screen") << "150000"
                                                 << "150000" << lowerRight;
    }
    void storedPlacementIsApplied() {
        QFETCH(QString, left);
        QFETCH(QString, top);
        QFETCH(QPoint, corner);
        {
            // The inner scope matters: QSettings writes its changes out when destroyed, which has
            // to happen before load() reads the file.
            QSettings s(test->settingsFile(), QSettings::IniFormat);
            s.setValue("MAIN-Left", left);
            s.setValue("MAIN-Top", top);
            // The window does not store a width itself, but one found in the file is used. The
            // height is left out and takes its default.
            s.setValue("MAIN-Width", "3000");
        }
        window->load();
        QCOMPARE(window->frameGeometry().topLeft(), corner);
        const QMargins frame =
            test->windows.frameExtents(*window).value_or(WindowPlacement::standardFrame);
        QCOMPARE(window->size(), QSize(200, 115).shrunkBy(frame));
        // Holds for the moved rows too: the correction is for the screen and does not replace what
        // was stored.
        QCOMPARE(stored("MAIN-Left"), left);
        QCOMPARE(stored("MAIN-Top"), top);
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
