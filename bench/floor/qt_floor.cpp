// The toolkit floor: the program's visible work in a minimal Qt Widgets window and nothing
// else. The black panel, the seven lamps in the 16-step ring (each step 100 ms after the previous
// one ran) and the countdown box redrawn once a second, at the program's places and with the
// toolkit settings the program makes; no keeper, no settings, no heartbeat.

#include "toolkit_settings.h"

#include <QApplication>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <array>

namespace {

class Patch : public QWidget {
public:
    Patch(QColor colour, QRect geometry, QWidget *parent) : QWidget(parent), colour_(colour) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(geometry);
    }
    void setColour(QColor colour) {
        if (colour != colour_) {
            colour_ = colour;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        QPainter(this).fillRect(event->rect(), colour_);
    }

private:
    QColor colour_;
};

// Lamp writes of each step: lamp number (0 ends the row), lit.
constexpr int steps[16][2][2] = {
    {{1, 1}, {0, 0}}, {{1, 0}, {2, 1}}, {{2, 0}, {3, 1}}, {{3, 0}, {4, 1}},
    {{4, 0}, {5, 1}}, {{5, 0}, {6, 1}}, {{6, 0}, {7, 1}}, {{7, 0}, {0, 0}},
    {{7, 1}, {0, 0}}, {{6, 1}, {7, 0}}, {{5, 1}, {6, 0}}, {{4, 1}, {5, 0}},
    {{3, 1}, {4, 0}}, {{2, 1}, {3, 0}}, {{1, 1}, {2, 0}}, {{1, 0}, {0, 0}},
};

} // namespace

int main(int argc, char **argv) {
    useProgramToolkitSettings();
    QApplication app(argc, argv);

    QWidget window(nullptr, Qt::Tool);
    window.setWindowTitle(QStringLiteral("ZARN-ON-V2 (Qt floor)"));
    window.resize(145, 91);
    new Patch(Qt::black, QRect(8, 16, 129, 25), &window);
    std::array<Patch *, 7> lamps;
    for (int k = 1; k <= 7; ++k)
        lamps[k - 1] = new Patch(Qt::black, QRect(16 * k, 24, 17, 9), &window);
    auto *box = new QLineEdit(QStringLiteral("--:--:--"), &window);
    box->setGeometry(8, 64, 65, 21);
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignCenter);

    int k = 0, countdown = 301;
    QTimer step, second;
    step.setTimerType(Qt::PreciseTimer);
    step.setSingleShot(true); // the next interval starts when this step ran
    QObject::connect(&step, &QTimer::timeout, [&] {
        for (const auto &write : steps[k])
            if (write[0])
                lamps[write[0] - 1]->setColour(write[1] ? Qt::red : Qt::black);
        k = (k + 1) % 16;
        step.start(100);
    });
    QObject::connect(&second, &QTimer::timeout, [&] {
        countdown = countdown == 1 ? 301 : countdown - 1;
        box->setText(QStringLiteral("%1:%2:%3")
                         .arg(countdown / 3600, 2, 10, QLatin1Char('0'))
                         .arg(countdown / 60 % 60, 2, 10, QLatin1Char('0'))
                         .arg(countdown % 60, 2, 10, QLatin1Char('0')));
    });
    second.setTimerType(Qt::PreciseTimer);
    second.start(1000);
    step.start(100);
    window.show();
    return app.exec();
}
