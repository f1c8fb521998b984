// The X11 window system's fills on a real server: each rectangle drawn whole and nothing beside
// it, and the graphics context they are drawn with given back with the window system.

#include "platform/x11/x11_window_system.h"
#include "support/x11_support.h"

#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace {

xcb_connection_t *toolkit() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// The pixel the server holds at (x, y) of the window, as 24-bit RGB.
QRgb pixelAt(xcb_window_t window, int x, int y) {
    xcb_connection_t *c = toolkit();
    auto *image = xcb_get_image_reply(c,
                                      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window,
                                                    std::int16_t(x), std::int16_t(y), 1, 1, ~0u),
                                      nullptr);
    if (!image)
        return 0;
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, xcb_get_image_data(image),
                std::min<std::size_t>(sizeof pixel, std::size_t(xcb_get_image_data_length(image))));
    std::free(image);
    return pixel & 0xffffff;
}

// How many graphics contexts the client that owns the resource holds, as the server's
// X-Resource extension counts them (libxcb has no binding for it here: the request as the
// extension defines it).
int contextsOf(xcb_window_t resource) {
    xcb_connection_t *c = toolkit();
    auto *extension =
        xcb_query_extension_reply(c, xcb_query_extension(c, 10, "X-Resource"), nullptr);
    const auto *name = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 2, "GC"), nullptr);
    if (!extension || !extension->present || !name) {
        std::free(extension);
        return -1;
    }
    // QueryClientResources (minor 2): the opcodes, the length in words, any id of the client.
    struct {
        std::uint8_t major, minor;
        std::uint16_t length;
        std::uint32_t xid;
    } request{0, 2, 0, resource};
    iovec parts[3];
    parts[2] = {&request, sizeof request};
    xcb_protocol_request_t protocol{1, nullptr, extension->major_opcode, 0};
    const unsigned sequence = xcb_send_request(c, 0, &parts[2], &protocol);
    std::free(extension);
    xcb_generic_error_t *error = nullptr;
    auto *reply = static_cast<std::uint8_t *>(xcb_wait_for_reply(c, sequence, &error));
    std::free(error);
    int count = -1;
    if (reply) {
        std::uint32_t types = 0;
        std::memcpy(&types, reply + 8, sizeof types);
        count = 0;
        for (std::uint32_t i = 0; i < types; ++i) {
            std::uint32_t type = 0, n = 0;
            std::memcpy(&type, reply + 32 + 8 * i, sizeof type);
            std::memcpy(&n, reply + 36 + 8 * i, sizeof n);
            if (type == name->atom)
                count = int(n);
        }
    }
    std::free(reply);
    std::free(const_cast<xcb_intern_atom_reply_t *>(name));
    return count;
}

} // namespace

class TestWindowFillX11 : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window;

    xcb_window_t id() const { return xcb_window_t(window->winId()); }

private slots:
    void init() {
        window = std::make_unique<QWidget>();
        window->setAutoFillBackground(true);
        QPalette black;
        black.setColor(QPalette::Window, Qt::black);
        window->setPalette(black);
        window->resize(120, 80);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_COMPARE(pixelAt(id(), 60, 40), QRgb(0));
    }
    void cleanup() { window.reset(); }

    // Each rectangle filled to its last pixel in its colour, and not one pixel beyond it.
    void fillsExactlyItsRectangles() {
        platform::x11::X11WindowSystem windows;
        const platform::WindowSystem::Fill fills[] = {{QRect(10, 12, 7, 5), qRgb(255, 0, 0)},
                                                      {QRect(40, 30, 1, 9), qRgb(0, 255, 255)}};
        QVERIFY(windows.fill(*window, fills));
        xcb_flush(toolkit());
        for (const auto &fill : fills)
            for (int y = fill.area.top() - 1; y <= fill.area.bottom() + 1; ++y)
                for (int x = fill.area.left() - 1; x <= fill.area.right() + 1; ++x) {
                    const QRgb expected = fill.area.contains(x, y) ? fill.colour & 0xffffff : 0;
                    QVERIFY2(pixelAt(id(), x, y) == expected,
                             qPrintable(QString("pixel (%1, %2) is %3, not %4")
                                            .arg(x)
                                            .arg(y)
                                            .arg(pixelAt(id(), x, y), 6, 16, QChar('0'))
                                            .arg(expected, 6, 16, QChar('0'))));
                }
    }

    // Fills of one colour after another, one call each, more colours than the window system
    // keeps contexts for and the first ones again: each rectangle in its own colour, and no
    // more contexts than a few, all given back with the window system.
    void eachColourFilledAsAsked() {
        const int before = contextsOf(id());
        QVERIFY2(before >= 0, "the server does not count the client's resources");
        auto windows = std::make_unique<platform::x11::X11WindowSystem>();
        const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 0, 0),    qRgb(0, 255, 255),
                                qRgb(0, 255, 0), qRgb(12, 34, 56), qRgb(255, 255, 255),
                                qRgb(255, 0, 0), qRgb(0, 0, 0),    qRgb(0, 255, 0)};
        std::vector<platform::WindowSystem::Fill> asked;
        for (int i = 0; i < int(std::size(colours)); ++i) {
            asked.push_back({QRect(4 + 12 * i, 20, 9, 6), colours[i]});
            QVERIFY(windows->fill(*window, std::span(&asked.back(), 1)));
        }
        xcb_flush(toolkit());
        for (const auto &fill : asked)
            QCOMPARE(pixelAt(id(), fill.area.center().x(), fill.area.center().y()),
                     fill.colour & 0xffffff);
        QVERIFY(contextsOf(id()) <= before + 4);
        windows.reset();
        QCOMPARE(contextsOf(id()), before);
    }

    // The context the fills are drawn with lives on the toolkit's connection, which outlives the
    // window system: it goes with the window system, and a window made anew gets one in place
    // of the old one, never beside it.
    void theContextGoesWithTheWindowSystem() {
        const int before = contextsOf(id());
        QVERIFY2(before >= 0, "the server does not count the client's resources");
        auto windows = std::make_unique<platform::x11::X11WindowSystem>();
        const platform::WindowSystem::Fill fill[] = {{QRect(0, 0, 4, 4), qRgb(255, 0, 0)}};
        QVERIFY(windows->fill(*window, fill));
        QCOMPARE(contextsOf(id()), before + 1);
        auto other = std::make_unique<QWidget>();
        other->resize(50, 50);
        other->show();
        QVERIFY(QTest::qWaitForWindowExposed(other.get()));
        const int withOther = contextsOf(id());
        QVERIFY(windows->fill(*other, fill));
        QCOMPARE(contextsOf(id()), withOther);
        windows.reset();
        QCOMPARE(contextsOf(id()), withOther - 1);
    }
};

QTEST_MAIN(TestWindowFillX11)
#include "test_window_fill_x11.moc"
