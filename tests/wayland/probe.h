#pragma once

// One of the tests' own Wayland clients (wayland-probe), run while the test lasts and read
// line by line.

#include "support/x11_support.h"

#include <QProcess>
#include <QStringList>

class Probe {
public:
    explicit Probe(const QStringList &args) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(ZARN_PROBE_PATH), args);
    }
    ~Probe() {
        process_.kill();
        process_.waitForFinished(5000);
    }

    // Waits for a line equal to wanted and consumes the lines up to it; false after ms.
    bool next(const QString &wanted, int ms = 10000) { return nextOf({wanted}, ms); }

    // The lines before the first one in wanted are skipped, but given in skipped.
    bool nextOf(const QStringList &wanted, int ms = 10000, QStringList *skipped = nullptr) {
        return x11test::waitFor(
            [&] {
                while (process_.canReadLine()) {
                    const QString line = QString::fromUtf8(process_.readLine()).trimmed();
                    if (wanted.contains(line)) {
                        last_ = line;
                        return true;
                    }
                    if (skipped)
                        skipped->append(line);
                }
                return false;
            },
            ms);
    }
    QString last() const { return last_; }
    bool running() const { return process_.state() != QProcess::NotRunning; }

private:
    QProcess process_;
    QString last_;
};
