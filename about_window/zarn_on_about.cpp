/*
 * Builds a small dialog from fixed rectangles and runs it modally for a single showing. The static
 * entry point creates the dialog on the stack, restores its placement and then blocks until the
 * window is hidden, so every opening starts with fresh controls. The frame helper is built last,
 * after the controls, and handles placement on the way in and out. Closing goes through
 * closeEvent, which saves the position before the base class hides the window.
 */
#include "about_window/zarn_on_about.h"

#include "ui/controls.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <stdexcept>

namespace {

// The caption is read as Latin-1, so a UTF-8 literal beyond ASCII would come out garbled. The
// rectangle has already been through twipsRect and is in pixels.
QLabel *label(QWidget *parent, const char *name, const char *caption, QRect twips) {
    return captionLabel(parent, name, QLatin1String(caption), twips, 9.75);
}

// The box takes the picture's size plus its border, whatever picture it holds.
QLabel *pictureBox(QWidget *parent, const QString &file, int leftTwips, int topTwips) {
    const QPixmap pixmap(file);
    // QPixmap reports a missing or undecodable file by being null. Throwing here abandons the
    // dialog's construction, and the labels made so far go with their parent.
    if (pixmap.isNull())
        throw std::runtime_error(QStringLiteral("The About window's picture %1 could not be read.")
                                     .arg(file)
                                     .toStdString());
    auto *box = new QLabel(parent);
    box->setObjectName(QStringLiteral("ZARN_PIC_PICBOX"));
    box->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    box->setPixmap(pixmap);
    box->setFocusPolicy(Qt::TabFocus);
    // The box takes the focus, so a screen reader names it there.
    box->setAccessibleName(QStringLiteral("The lamp panel glowing over a night horizon"));
    // Read after setFrameStyle, since the width follows from the style. With a border of 2, a 300
    // by 160 picture gets a box of 304 by 164.
    const int border = box->frameWidth();
    box->setGeometry(QRect(QPoint(twipsToPixels(leftTwips), twipsToPixels(topTwips)),
                           pixmap.size().grownBy(QMargins(border, border, border, border))));
    return box;
}

QTextEdit *linkBox(QWidget *parent, const QString &text, QRect twips) {
    auto *box = place(new QTextEdit(parent), "TRELLAX_WEBSITE_LINK", twips);
    box->setFont(boldArial(8.25));
    box->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
    box->setPlainText(text);
    box->setReadOnly(true);
    // Must follow setReadOnly, which resets these flags to mouse selection alone.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setTabChangesFocus(true);
    return box;
}

} // namespace

void ZARN_ON_ABOUT::open(platform::Platform &platform, QWidget &owner) {
    ZARN_ON_ABOUT about(platform, owner);
    about.load();
    about.exec();
}

// The controls are created in the order the class declares them, whatever the order of this list,
// and a later child lies above an earlier one. Reordering the fields restacks the window.
ZARN_ON_ABOUT::ZARN_ON_ABOUT(platform::Platform &platform, QWidget &owner)
    : QDialog(&owner, toolWindowFlags),
      // A fixed caption like the other labels', not the version data: a new version leaves it.
      VANTREL_ZARN_ON_VERSION(
          label(this, "VANTREL_ZARN_ON_VERSION", "Version 2.0", twipsRect(3240, 120, 1695, 375))),
      VANTREL_ZARN_ON_TITLE(label(this, "VANTREL_ZARN_ON_TITLE", "VANTREL - ZARN-ON",
                                  twipsRect(120, 120, 3135, 375))),
      VANTREL_ZARN_ON_CREATOR(label(this, "VANTREL_ZARN_ON_CREATOR", "Created By Quillon",
                                    twipsRect(120, 480, 4815, 375))),
      VANTREL_ZARN_ON_FREEWARE(label(this, "VANTREL_ZARN_ON_FREEWARE", "!!! FREEWARE !!!",
                                     twipsRect(2880, 840, 2055, 375))),
      ZARN_DEDICATION_LABEL(label(this, "ZARN_DEDICATION_LABEL", "DEDICATED TO Z.A.R.N.",
                                  twipsRect(120, 840, 2775, 375))),
      ZARN_PIC_PICBOX(pictureBox(this, picture, 120, 1320)),
      TRELLAX_WEBSITE_LINK(linkBox(this, websiteText, twipsRect(240, 3840, 4455, 375))),
      OK_BUTTON(place(new QPushButton(QStringLiteral("OK"), this), "OK_BUTTON",
                      twipsRect(1560, 4320, 1935, 615))),
      frame_(*this, platform, "ZARN_ON_ABOUT", caption, QStringLiteral("ABOUT")) {
    // Set before exec(), which makes a dialog without a modality block the whole application.
    setWindowModality(Qt::WindowModal);

    // The two calls chain into OK, picture, address, although OK is created last.
    setTabOrder(OK_BUTTON, ZARN_PIC_PICBOX);
    setTabOrder(ZARN_PIC_PICBOX, TRELLAX_WEBSITE_LINK);
    OK_BUTTON->setFocus();

    VANTREL_ZARN_ON_CREATOR->installEventFilter(this);
    connect(OK_BUTTON, &QPushButton::clicked, this, [this] {
        frame_.savePosition();
        close();
    });
}

void ZARN_ON_ABOUT::load() {
    frame_.restorePlacement(defaults);
}

void ZARN_ON_ABOUT::unload() {
    frame_.savePosition();
}

void ZARN_ON_ABOUT::closeEvent(QCloseEvent *event) {
    unload();
    // Hides the window, which ends the modal loop.
    QDialog::closeEvent(event);
}

void ZARN_ON_ABOUT::keyPressEvent(QKeyEvent *event) {
    // Past the dialog's own keys: Escape would close it as a cancel, skipping the unload step,
    // and Enter would press OK from any control. A focused OK still takes Space and Enter.
    QWidget::keyPressEvent(event);
}

// Shows the creator's address on a left double click. The event is passed on rather than consumed,
// and the text stays changed until the window goes.
bool ZARN_ON_ABOUT::eventFilter(QObject *watched, QEvent *event) {
    if (watched == VANTREL_ZARN_ON_CREATOR && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        VANTREL_ZARN_ON_CREATOR->setText(creatorEmail);
    return QDialog::eventFilter(watched, event);
}
