// The About window on the offscreen platform: its controls, opening it from the main window,
// its placement, how it closes and what that writes, and the main window going on meanwhile.

#include "about_window/zarn_on_about.h"
#include "scanner_window/zarn_on_main.h"
#include "support/main_window_fixture.h"
#include "support/thrown.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QWindow>

// Tests of the look construct ZARN_ON_ABOUT directly. Tests of behaviour register their work with
// whileOpen() and then call clickAbout(), which blocks in the modal loop where that work runs. The
// work stores what it sees in the test's local variables, and the checks follow once the window is
// gone. The main window, the virtual clock and the journal come from the fixture, new for each
// test.
class TestAboutWindow : public QObject, MainWindowFixture {
    Q_OBJECT

    // What happened inside the About window's modal loop.
    struct Opening {
        // Stays false when no About window was found. Tests check it first, because otherwise the
        // values collected by the work would be mere defaults.
        bool ran = false;
        bool modal = false;
        // Tells a window that the work left visible from one that its own controls closed.
        bool leftOpen = false;
    };

    ZARN_ON_ABOUT *openAbout() const {
        // Null when no such dialog exists, since the cast passes a null pointer through.
        return dynamic_cast<ZARN_ON_ABOUT *>(window->findChild<QDialog *>("ZARN_ON_ABOUT"));
    }

    // Runs work inside the About window's modal loop, while the About button's handler waits
    // in it. A window that work leaves open is hidden afterwards, so a failing test cannot hang.
    std::shared_ptr<Opening> whileOpen(std::function<void(ZARN_ON_ABOUT &)> work) {
        // Shared between the timer's lambda and the test, so it stays valid whichever of the two
        // finishes first.
        auto opening = std::make_shared<Opening>();
        // A zero timer fires at the next turn of an event loop, which is the modal loop if
        // clickAbout() follows directly. So whileOpen() has to be called before the opening, and
        // locals that the work captures by reference must live until it has run.
        QTimer::singleShot(0, this, [this, opening, work] {
            ZARN_ON_ABOUT *about = openAbout();
            if (!about)
                return;
            opening->ran = true;
            // Read before the work, which may close the window.
            opening->modal = QApplication::activeModalWidget() == about;
            work(*about);
            if (about->isVisible()) {
                opening->leftOpen = true;
                about->hide();
            }
        });
        return opening;
    }

    // Opens the About window as the user does, and returns once it has closed.
    void clickAbout() { QTest::mouseClick(window->ABOUT_BUTTON, Qt::LeftButton); }

    QStringList settingsTraffic() const {
        // Timer writes go into the same journal, as in "NAME.Enabled=true"; the pattern leaves
        // them out.
        return test->journal.entries.filter(QRegularExpression("^(read|write) "));
    }

    void store(const QString &key, const QString &text) {
        // Goes past the recorded settings, as another program would, so the journal shows nothing
        // of it. The temporary object writes the file when it is destroyed at the end of the
        // statement.
        QSettings(test->settingsFile(), QSettings::IniFormat).setValue(key, text);
    }

    // The order matters: a load that fails part way is checked against the first entries of this
    // list.
    static QStringList reads() {
        return {"read VT-ZARN-ON/ABOUT-Left", "read VT-ZARN-ON/ABOUT-Top",
                "read VT-ZARN-ON/ABOUT-Width", "read VT-ZARN-ON/ABOUT-Height"};
    }

private slots:
    void init() {
        makeMainWindow(Stage::shown);
        // Drops what building and showing the main window recorded, so that the journal starts
        // with the About window.
        test->journal.entries.clear();
    }
    void cleanup() { dropMainWindow(); }

    // Rectangles are left, top, width and height in twips.
    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QRect>("twips");
        QTest::addColumn<QString>("text");
        QTest::newRow("title") << "VANTREL_ZARN_ON_TITLE"
                               << "QLabel" << QRect(120, 120, 3135, 375) << "VANTREL - ZARN-ON";
        QTest::newRow("version") << "VANTREL_ZARN_ON_VERSION"
                                 << "QLabel" << QRect(3240, 120, 1695, 375) << "Version 2.0";
        QTest::newRow("creator") << "VANTREL_ZARN_ON_CREATOR"
                                 << "QLabel" << QRect(120, 480, 4815, 375) << "Created By Quillon";
        QTest::newRow("dedication")
            << "ZARN_DEDICATION_LABEL"
            << "QLabel" << QRect(120, 840, 2775, 375) << "DEDICATED TO Z.A.R.N.";
        QTest::newRow("freeware") << "VANTREL_ZARN_ON_FREEWARE"
                                  << "QLabel" << QRect(2880, 840, 2055, 375) << "!!! FREEWARE !!!";
        QTest::newRow("picture") << "ZARN_PIC_PICBOX"
                                 << "QLabel" << QRect(120, 1320, 4770, 2490) << "";
        // The carriage return and line feed end the box's one line of text.
        QTest::newRow("link") << "TRELLAX_WEBSITE_LINK"
                              << "QTextEdit" << QRect(240, 3840, 4455, 375)
                              << "TRELLAX: http://www.trellax.example.org/\n";
        QTest::newRow("OK") << "OK_BUTTON"
                            << "QPushButton" << QRect(1560, 4320, 1935, 615) << "OK";
    }
    void controls() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QRect, twips);
        QFETCH(QString, text);
        ZARN_ON_ABOUT about(test->platform, *window);
        auto *control = about.findChild<QWidget *>(name);
        QVERIFY(control);
        // Compares the exact class name, so a subclass with its own meta-object would fail here.
        QCOMPARE(control->metaObject()->className(), kind);
        // There are 1440 twips to the inch and so 15 to a pixel at 96 dpi: the title's 120, 120,
        // 3135, 375 become 8, 8, 209, 25.
        QCOMPARE(control->geometry(),
                 QRect(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15));
        // QTextEdit has no property called text; its unformatted contents are in plainText.
        const char *property = kind == "QTextEdit" ? "plainText" : "text";
        QCOMPARE(control->property(property).toString(), text);
    }

    void lookOfTheWindow() {
        ZARN_ON_ABOUT about(test->platform, *window);
        QCOMPARE(about.objectName(), QStringLiteral("ZARN_ON_ABOUT"));
        QCOMPARE(about.windowTitle(), QStringLiteral("VANTREL - ZARN-ON-V2"));
        const Qt::WindowFlags flags = about.windowFlags();
        // The window type is a value made of several bits, and Tool shares bits with Dialog and
        // Popup, so it is masked out and compared as a whole.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                           Qt::WindowContextHelpButtonHint)));
        QCOMPARE(about.parentWidget(), window.get());
        QCOMPARE(about.windowModality(), Qt::WindowModal);
        // value(0) yields an invalid size when the icon is missing, which fails the comparison
        // instead of reading past the list.
        QCOMPARE(about.windowIcon().availableSizes().value(0), QSize(100, 100));
        QVERIFY(!about.isSizeGripEnabled());

        for (QLabel *label : {about.VANTREL_ZARN_ON_TITLE, about.VANTREL_ZARN_ON_VERSION,
                              about.VANTREL_ZARN_ON_CREATOR, about.ZARN_DEDICATION_LABEL,
                              about.VANTREL_ZARN_ON_FREEWARE}) {
            // QFontInfo reports the font really used, which can be Liberation Sans where Arial is
            // not installed. The size is checked on the requested font instead.
            const QFontInfo font(label->font());
            QVERIFY2(font.family() == "Arial" || font.family() == "Liberation Sans",
                     qPrintable(font.family()));
            QCOMPARE(label->font().pointSizeF(), 9.75);
            QVERIFY(font.bold() && !font.italic() && !font.underline() && !font.strikeOut());
            QCOMPARE(label->palette().color(QPalette::Window), QColor(0, 0, 0));
            QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0, 255, 0));
            QVERIFY(label->autoFillBackground());
            QCOMPARE(label->alignment(), Qt::AlignCenter);
            // The border is compared with the main window's title label, so the two windows have
            // to change together.
            QCOMPARE(label->frameShape(), window->VANTREL_TITLE->frameShape());
            QCOMPARE(label->frameShadow(), window->VANTREL_TITLE->frameShadow());
            QCOMPARE(label->lineWidth(), 1);
            QCOMPARE(label->focusPolicy(), Qt::NoFocus);
        }

        auto *link = about.TRELLAX_WEBSITE_LINK;
        QCOMPARE(link->font().pointSizeF(), 8.25);
        QVERIFY(QFontInfo(link->font()).bold());
        QCOMPARE(link->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(link->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // Centred: as much room left of the text as right of it.
        link->show();
        const QImage text = link->viewport()->grab().toImage();
        // Both start outside the image, so a box without dark pixels leaves last below first and
        // fails the check after the loop.
        int first = text.width(), last = -1;
        for (int x = 0; x < text.width(); ++x)
            for (int y = 0; y < text.height(); ++y)
                if (qGray(text.pixel(x, y)) < 128) {
                    first = std::min(first, x);
                    // Columns are visited from left to right, so the last assignment is the
                    // rightmost dark column.
                    last = x;
                }
        QVERIFY(last > first);
        // The room on the left is first and on the right width - 1 - last: with a width of 293 and
        // text from 20 to 272 both are 20. Two pixels of difference are allowed.
        QVERIFY2(std::abs(first - (text.width() - 1 - last)) <= 2,
                 qPrintable(QString("%1 .. %2 of %3").arg(first).arg(last).arg(text.width())));
        QCOMPARE(link->frameShadow(), QFrame::Sunken);
        // An untouched QTextEdit supplies the expected colours, so the check holds under any
        // palette.
        const QTextEdit plain;
        QCOMPARE(link->palette().color(QPalette::Base), plain.palette().color(QPalette::Base));
        QCOMPARE(link->palette().color(QPalette::Text), plain.palette().color(QPalette::Text));

        QCOMPARE(about.OK_BUTTON->font(), QApplication::font(about.OK_BUTTON));
    }

    void pictureFillsItsSunkenBox() {
        ZARN_ON_ABOUT about(test->platform, *window);
        const QImage picture(ZARN_ON_ABOUT::picture);
        QCOMPARE(picture.size(), QSize(314, 162));
        // The image stores whole dots per metre, hence the rounding: 3780 x 0.0254 is 96.012.
        QCOMPARE(qRound(picture.dotsPerMeterX() * 0.0254), 96);
        auto *box = about.ZARN_PIC_PICBOX;
        QCOMPARE(box->frameWidth(), 2);
        QCOMPARE(box->frameShadow(), QFrame::Sunken);
        // The four extra pixels are the frame of 2 on each side, giving 318 x 166, the same as the
        // box's 4770 x 2490 twips.
        QCOMPARE(box->size(), picture.size() + QSize(4, 4));

        // Drawn at the top-left corner inside the border, pixel for pixel.
        const QImage shown = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage expected = picture.convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.copy(2, 2, 314, 162), expected);
    }

    void stacking() {
        ZARN_ON_ABOUT about(test->platform, *window);
        about.show();
        // Where the labels overlap, the title and the dedication lie on top.
        QCOMPARE(about.childAt(216, 20), about.VANTREL_ZARN_ON_TITLE);
        // Each point lies in the single pixel column that two labels share: the title covers x 8
        // to 216 and the version starts at 216; the dedication ends at 192, where the freeware
        // label starts.
        QCOMPARE(about.childAt(192, 70), about.ZARN_DEDICATION_LABEL);
        const QObjectList children = about.children();
        auto depth = [&](QWidget *w) { return children.indexOf(w); }; // later lies higher
        // The picture, the link and the button don't overlap the labels, so childAt() can't show
        // their order; the position among the children does.
        for (QLabel *label : {about.VANTREL_ZARN_ON_TITLE, about.VANTREL_ZARN_ON_VERSION,
                              about.VANTREL_ZARN_ON_CREATOR, about.ZARN_DEDICATION_LABEL,
                              about.VANTREL_ZARN_ON_FREEWARE})
            for (QWidget *above : std::initializer_list<QWidget *>{
                     about.ZARN_PIC_PICBOX, about.TRELLAX_WEBSITE_LINK, about.OK_BUTTON})
                QVERIFY(depth(above) > depth(label));
    }

    // The picture takes the focus; a screen reader names it there.
    void thePictureIsNamed() {
        QString name;
        QAccessible::Role role{};
        auto opening = whileOpen([&](ZARN_ON_ABOUT &about) {
            QAccessibleInterface *picture =
                QAccessible::queryAccessibleInterface(about.ZARN_PIC_PICBOX);
            // Name and role are copied out here, because the picture is gone by the time they are
            // compared.
            name = picture->text(QAccessible::Name);
            role = picture->role();
        });
        clickAbout();
        QVERIFY(opening->ran);
        QCOMPARE(role, QAccessible::Graphic);
        QCOMPARE(name, QStringLiteral("The lamp panel glowing over a night horizon"));
    }

    void focusStartsOnOkAndTabsThroughPictureAndLink() {
        QList<QWidget *> focus;
        QWidget *ok = nullptr, *picture = nullptr, *link = nullptr;
        auto opening = whileOpen([&](ZARN_ON_ABOUT &about) {
            ok = about.OK_BUTTON;
            picture = about.ZARN_PIC_PICBOX;
            link = about.TRELLAX_WEBSITE_LINK;
            focus << about.focusWidget();
            // Three Tabs go once round and back to OK. They also show that the link box passes Tab
            // on instead of keeping it. Each key goes to whatever has the focus at that moment.
            for (int i = 0; i < 3; ++i) {
                QTest::keyClick(about.focusWidget(), Qt::Key_Tab);
                focus << about.focusWidget();
            }
        });
        clickAbout();
        QVERIFY(opening->ran);
        // The window no longer exists here, so the pointers may be compared but not followed.
        QCOMPARE(focus, (QList<QWidget *>{ok, picture, link, ok}));
    }

    void closing_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("closes");
        // Counts how often the Left and Top pair is written: twice when OK closes the window, once
        // for the close button, and not at all while it stays open.
        QTest::addColumn<int>("saves");
        QTest::newRow("OK clicked") << "click" << true << 2;
        QTest::newRow("Space on OK") << "space" << true << 2;
        QTest::newRow("Enter on OK") << "enter" << true << 2;
        QTest::newRow("Return on OK") << "return" << true << 2;
        QTest::newRow("close button") << "frame" << true << 1;
        QTest::newRow("Escape") << "escape" << false << 0;
        QTest::newRow("Return in the link box") << "link return" << false << 0;
        QTest::newRow("Escape in the link box") << "link escape" << false << 0;
    }
    void closing() {
        QFETCH(QString, how);
        QFETCH(bool, closes);
        QFETCH(int, saves);
        bool visibleAfter = true;
        QStringList journalAtClose;
        auto opening = whileOpen([&](ZARN_ON_ABOUT &about) {
            // Forgets the reads of the opening, so that only what closing writes is left to
            // compare.
            test->journal.entries.clear();
            QWidget *target = about.OK_BUTTON;
            // The link rows send the same keys to the text box. The endsWith() tests below let
            // "return" and "link return" share a branch.
            if (how.startsWith("link")) {
                target = about.TRELLAX_WEBSITE_LINK;
                target->setFocus();
            }
            if (how == "click")
                QTest::mouseClick(about.OK_BUTTON, Qt::LeftButton);
            else if (how == "space")
                QTest::keyClick(target, Qt::Key_Space);
            else if (how == "enter")
                QTest::keyClick(target, Qt::Key_Enter);
            else if (how.endsWith("return"))
                QTest::keyClick(target, Qt::Key_Return);
            else if (how.endsWith("escape"))
                QTest::keyClick(target, Qt::Key_Escape);
            else if (how == "frame")
                about.windowHandle()->close();
            // Taken before whileOpen() hides a window that is still open; afterwards every row
            // would look closed.
            visibleAfter = about.isVisible();
            journalAtClose = settingsTraffic();
        });
        clickAbout();
        QVERIFY(opening->ran);
        QCOMPARE(!visibleAfter, closes);
        QCOMPARE(opening->leftOpen, !closes);
        QStringList expected;
        // A window that was not moved writes back the 1000 it loaded, although its 67 pixels would
        // come to 1005 twips.
        for (int i = 0; i < saves; ++i)
            expected << "write VT-ZARN-ON/ABOUT-Left=1000"
                     << "write VT-ZARN-ON/ABOUT-Top=1000";
        QCOMPARE(journalAtClose, expected);
        // The window went away with the return of the About button's handler.
        QVERIFY(window->findChildren<QDialog *>().isEmpty());
    }

    void placementAtEveryOpening() {
        QRect frameAtOpen;
        QSize sizeAtOpen;
        QMargins frame;
        auto firstOpening = whileOpen([&](ZARN_ON_ABOUT &about) {
            frameAtOpen = about.frameGeometry();
            sizeAtOpen = about.size();
            // The fallback covers a window system that reports no frame, so the expected inner
            // size follows the same frame in either case.
            frame = test->windows.frameExtents(about).value_or(WindowPlacement::standardFrame);
            about.move(300, 200);
            about.resize(500, 500); // the size is never stored
            QTest::mouseClick(about.OK_BUTTON, Qt::LeftButton);
        });
        clickAbout();
        QVERIFY(firstOpening->ran);
        // 1000 / 15 is 66.67, rounded to 67.
        QCOMPARE(frameAtOpen.topLeft(), QPoint(67, 67));       // 1000 twips
        // 5205 / 15 and 5430 / 15 give 347 x 362 for the whole frame; the client area is that less
        // the frame's margins.
        QCOMPARE(sizeAtOpen, QSize(347, 362).shrunkBy(frame)); // 5205 x 5430 outer
        QStringList expected = reads();
        // The move to 300, 200 is stored as 300 x 15 and 200 x 15 twips, twice because OK closes
        // the window.
        for (int i = 0; i < 2; ++i)
            expected << "write VT-ZARN-ON/ABOUT-Left=4500"
                     << "write VT-ZARN-ON/ABOUT-Top=3000";
        QCOMPARE(settingsTraffic(), expected);

        // The next opening loads again: where it was left, at the default size.
        test->journal.entries.clear();
        auto secondOpening = whileOpen([&](ZARN_ON_ABOUT &about) {
            frameAtOpen = about.frameGeometry();
            sizeAtOpen = about.size();
            about.windowHandle()->close();
        });
        clickAbout();
        QVERIFY(secondOpening->ran);
        QCOMPARE(frameAtOpen.topLeft(), QPoint(300, 200));
        QCOMPARE(sizeAtOpen, QSize(347, 362).shrunkBy(frame));
        // Only the first four entries are compared, since the writes of the closing follow them.
        QCOMPARE(settingsTraffic().mid(0, 4), reads());

        // A size stored by another party takes effect.
        store("ABOUT-Width", "6000");
        store("ABOUT-Height", "4500");
        // This work doesn't close the window, so whileOpen() hides it and ends the loop.
        auto thirdOpening = whileOpen([&](ZARN_ON_ABOUT &about) { sizeAtOpen = about.size(); });
        clickAbout();
        QVERIFY(thirdOpening->ran);
        QCOMPARE(sizeAtOpen, QSize(400, 300).shrunkBy(frame));
    }

    void creatorDoubleClickLastsForOneOpening() {
        QStringList texts;
        QRect geometryBefore, geometryAfter;
        QFont fontAfter;
        QFont fontBefore;
        auto first = whileOpen([&](ZARN_ON_ABOUT &about) {
            QLabel *creator = about.VANTREL_ZARN_ON_CREATOR;
            geometryBefore = creator->geometry();
            fontBefore = creator->font();
            // A single click must leave the text alone. The first double click changes it and the
            // second must not change it back.
            QTest::mouseClick(creator, Qt::LeftButton);
            texts << creator->text();
            QTest::mouseDClick(creator, Qt::LeftButton);
            texts << creator->text();
            QTest::mouseDClick(creator, Qt::LeftButton);
            texts << creator->text();
            geometryAfter = creator->geometry();
            fontAfter = creator->font();
            QTest::mouseClick(about.OK_BUTTON, Qt::LeftButton);
        });
        clickAbout();
        QVERIFY(first->ran);
        QCOMPARE(texts,
                 (QStringList{"Created By Quillon", "quillon@example.org", "quillon@example.org"}));
        // The new text has to fit into the label as it is: neither geometry nor font may follow
        // it.
        QCOMPARE(geometryAfter, geometryBefore);
        QCOMPARE(fontAfter, fontBefore);

        QString reopened;
        // Every opening shows a new window, so the changed text must not carry over.
        auto second = whileOpen(
            [&](ZARN_ON_ABOUT &about) { reopened = about.VANTREL_ZARN_ON_CREATOR->text(); });
        clickAbout();
        QVERIFY(second->ran);
        QCOMPARE(reopened, QStringLiteral("Created By Quillon"));
    }

    void linkCanBeCopiedNotEdited() {
        ZARN_ON_ABOUT about(test->platform, *window);
        about.show();
        QTextEdit *link = about.TRELLAX_WEBSITE_LINK;
        link->setFocus();
        const QString before = link->toPlainText();
        // Puts known text on the clipboard, so that a paste which got through would change the
        // box, and the copy further down can't pass on older contents.
        QApplication::clipboard()->setText("pasted");
        QTest::keyClicks(link, "typed");
        QTest::keyClick(link, Qt::Key_Backspace);
        QTest::keyClick(link, Qt::Key_Delete);
        QTest::keyClick(link, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(link, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(link->toPlainText(), before);

        QTest::keyClick(link, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(link, Qt::Key_C, Qt::ControlModifier);
        // Trimmed because selecting everything takes in the line end after the link.
        QCOMPARE(QApplication::clipboard()->text().trimmed(),
                 QStringLiteral("TRELLAX: http://www.trellax.example.org/"));
        about.hide();
    }

    void theMainWindowGoesOnButTakesNoInput() {
        QString countdownAtOpen, countdownLater;
        QList<Colour> lampsAtOpen, lampsLater;
        bool nested = false;
        auto lamps = [&] {
            QList<Colour> row;
            for (const ColourPatch *lamp : window->ZARN_LABEL)
                row << lamp->backColor();
            return row;
        };
        auto opening = whileOpen([&](ZARN_ON_ABOUT &about) {
            countdownAtOpen = window->HEARTBEAT_COUNTDOWN_TEXTBOX->text();
            lampsAtOpen = lamps();
            // Leaves only firings made inside the modal loop for the check at the end, which shows
            // that the main window's timers kept going.
            test->clock.clearFirings();
            // After 100 ms just the first lamp may be lit; the later jump brings the total to 303
            // seconds.
            test->clock.advance(100);
            lampsLater = lamps();
            // A little past the first restart and its double tap.
            test->clock.advance(303 * 1000 - 100);
            countdownLater = window->HEARTBEAT_COUNTDOWN_TEXTBOX->text();

            // A click on the About button and a key for it: a second opening would show here.
            QTimer guard;
            connect(&guard, &QTimer::timeout, [&] {
                const auto open = window->findChildren<QDialog *>();
                if (open.size() > 1) {
                    nested = true;
                    open.last()->hide();
                }
            });
            guard.start(0);
            const QPoint button = window->ABOUT_BUTTON->geometry().center();
            // Sent to the native window, where Qt applies modality. An event given straight to the
            // button, as in clickAbout(), would get past the block that is under test.
            QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, button);
            QTest::keyClick(window->windowHandle(), Qt::Key_Space);
            QCoreApplication::processEvents();
            // A failure here leaves only the lambda; whileOpen() then hides the window and the
            // test goes on to its later checks.
            QVERIFY(about.isVisible());
            QTest::mouseClick(about.OK_BUTTON, Qt::LeftButton);
        });
        clickAbout();
        QVERIFY(opening->ran);
        QVERIFY(opening->modal);
        QVERIFY(!nested);
        QCOMPARE(window->findChildren<QDialog *>().size(), 0);

        QCOMPARE(countdownAtOpen, QStringLiteral("--:--:--"));
        QCOMPARE(countdownLater, QStringLiteral("00:04:59"));
        QCOMPARE(lampsAtOpen, QList<Colour>(7, colours::black));
        QList<Colour> firstLit(7, colours::black);
        firstLit[0] = colours::red;
        QCOMPARE(lampsLater, firstLit);
        for (const char *timer : {"ZARN_RED_TIMER", "AlwaysOnTopTimer", "HEARTBEAT_TIMER",
                                  "NUMLOCK_TIMER_1", "NUMLOCK_TIMER_2"}) {
            bool seen = false;
            // Compared by prefix, because several timers may share a name and differ in a number
            // at its end.
            for (const auto &firing : test->clock.firings())
                seen = seen || firing.timer.startsWith(timer);
            QVERIFY2(seen, timer);
        }
        // Two taps and no more: the second undoes the first, so Num Lock ends as it was.
        QCOMPARE(test->shell.sent, (QStringList{"{NUMLOCK}", "{NUMLOCK}"}));
    }

    void aStoredNonNumberThrowsOutOfTheOpening_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        // Counts the reads up to and including the bad key, in the order of reads(): Left is the
        // first, Top the second and Height the fourth.
        QTest::addColumn<int>("readsMade");
        QTest::newRow("letters in Left") << "ABOUT-Left"
                                         << "abc" << 1;
        QTest::newRow("empty Top") << "ABOUT-Top"
                                   << "" << 2;
        // A well-formed number, but beyond even a 32-bit float, whose limit is about 3.4e38.
        QTest::newRow("too large a Height") << "ABOUT-Height"
                                            << "1e40" << 4;
    }
    void aStoredNonNumberThrowsOutOfTheOpening() {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(int, readsMade);
        store(key, text);
        // The work is empty because only ran matters. Should the window open after all, this also
        // hides it, so the direct call below would return.
        auto opening = whileOpen([](ZARN_ON_ABOUT &) {});
        // The opening as the About button calls it; that nothing between the button and the
        // program's boundary catches it is seen by the end-to-end test of the running program.
        const QString message =
            thrownMessage([&] { ZARN_ON_ABOUT::open(test->platform, *window); });
        // The message has to name the key in quotes, so that the user can find the bad entry.
        QVERIFY2(message.contains('"' + key + '"'), qPrintable(message));
        // The load stopped at that key, and nothing was shown or saved.
        QCOMPARE(settingsTraffic(), reads().mid(0, readsMade));
        QVERIFY(window->findChildren<QDialog *>().isEmpty());
        // Lets the waiting zero timer run now; it finds no About window and leaves ran false.
        // Without this turn of the loop the check would pass for want of trying.
        QCoreApplication::processEvents();
        QVERIFY(!opening->ran);
    }
};

// Supplies main() with a QApplication. The moc output has to be included after it because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestAboutWindow)
#include "test_about_window.moc"
