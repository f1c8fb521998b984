#pragma once

#include "platform/platform.h"
#include "ui/tool_window.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>

// The About window: title, version, creator, freeware notice, dedication, the picture and the
// fan website's address. Modal to the main window, created and loaded at every opening.
class ZARN_ON_ABOUT : public QDialog {
public:
    static inline const QString caption = QStringLiteral("VANTREL - ZARN-ON-V2");
    static inline const QString creatorEmail = QStringLiteral("quillon@example.org");
    static inline const QString websiteText =
        QStringLiteral("TRELLAX: http://www.trellax.example.org/\r\n");
    static inline const QString picture = QStringLiteral(":/about-picture.jpg");
    static constexpr PlacementDefaults defaults{1000, 1000, 5205, 5430};

    // Creates the window, loads it and shows it modal to owner; returns once it has closed, and
    // the window goes with the return.
    static void open(platform::Platform &platform, QWidget &owner);

    ZARN_ON_ABOUT(platform::Platform &platform, QWidget &owner);

    void load();

    // Controls, in stacking order from the bottom.
    QLabel *VANTREL_ZARN_ON_VERSION;
    QLabel *VANTREL_ZARN_ON_TITLE;
    QLabel *VANTREL_ZARN_ON_CREATOR;
    QLabel *VANTREL_ZARN_ON_FREEWARE;
    QLabel *ZARN_DEDICATION_LABEL;
    QLabel *ZARN_PIC_PICBOX;
    QTextEdit *TRELLAX_WEBSITE_LINK;
    QPushButton *OK_BUTTON;

    PlacedWindow &placement() { return frame_.placement(); }

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void unload();

    ToolWindow frame_;
};
