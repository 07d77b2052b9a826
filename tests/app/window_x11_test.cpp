#include "answer_error_box.h"
#include "app/error_box.h"
#include "app/unit1.h"
#include "loopback_proxy.h"
#include "test_database.h"

#include <QTest>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>

namespace {

// Speaks to the program as the X server and a window manager do, over a
// connection of its own: what it sends waits in the program's queue while the
// program is busy.
class XClient {
public:
    XClient() : m_display(XOpenDisplay(nullptr)) {}
    ~XClient() { XCloseDisplay(m_display); }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    void PressKey(unsigned long window, KeySym key)
    {
        for (const int type : {KeyPress, KeyRelease}) {
            XEvent event{};
            event.xkey.type = type;
            event.xkey.display = m_display;
            event.xkey.window = window;
            event.xkey.root = DefaultRootWindow(m_display);
            event.xkey.same_screen = True;
            event.xkey.keycode = XKeysymToKeycode(m_display, key);
            XSendEvent(m_display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
        }
        XFlush(m_display);
    }

    void RequestClose(unsigned long window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, window, False, NoEventMask, &event);
        XFlush(m_display);
    }

private:
    Display* m_display;
};

} // namespace

// On a real X server: what the window system does with a blocked window is
// what matters here, and Qt's offscreen platform does not block one.
class WindowX11Test : public QObject {
    Q_OBJECT

private slots:
    void aCloseRequestedWhileTheWindowCouldNotAnswerClosesItAfterTheErrorBox()
    {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The run waits on a server that never answers; the error box follows.
        tabuscan::test::LoopbackProxy silent(tabuscan::test::LoopbackProxy::Mode::Silent);
        form.ADOQuery1.SetConnectionString(tabuscan::test::FixtureConnectionStringAtPort(silent.Port()));
        const unsigned long window = form.winId();
        // Enter presses Start, which has the focus; the close comes while the run waits.
        std::thread user([window] {
            XClient x;
            x.PressKey(window, XK_Return);
            std::this_thread::sleep_for(std::chrono::seconds(2));
            x.RequestClose(window);
        });
        // The box stays a while, as a user reads it: meanwhile the window system's
        // waiting events are taken.
        QString shown;
        AnswerErrorBox(this, [&](QMessageBox* box) { shown = box->text(); }, std::chrono::milliseconds(500));
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 30000);
        user.join();
        QCOMPARE(shown, QStringLiteral("Login timeout expired after 15 s."));
        QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 2000);
    }
};

QTEST_MAIN(WindowX11Test)
#include "window_x11_test.moc"
