#include "ui/running_copy.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QWidget>
#include <chrono>
#include <cstdlib>

#include <unistd.h>
#include <xcb/xcb.h>

#include "runtime/running_copy_socket.h"

namespace decayfit {

namespace {

// Long enough for a window busy with a long run to get to the question.
constexpr std::chrono::milliseconds answerWait{5000};

xcb_atom_t atomOf(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

bool hasWindowManager(xcb_connection_t* connection, xcb_window_t root)
{
    const xcb_get_property_cookie_t cookie = xcb_get_property(
        connection, 0, root, atomOf(connection, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    const bool found = reply && xcb_get_property_value_length(reply) > 0;
    std::free(reply);
    return found;
}

// X11 gives the focus only to a request newer than the last change of focus,
// and this copy's last event may be older than the click that started the
// later one. So the window manager is asked as a pager asks (on the user's
// behalf), and with none the focus is set at the server's present time.
void activateOnX11(QWidget& window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* connection = x11->connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    if (hasWindowManager(connection, root)) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = atomOf(connection, "_NET_ACTIVE_WINDOW");
        event.data.data32[0] = 2;  // from a pager: the user's own choice
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    } else {
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
    }
    xcb_flush(connection);
}

}  // namespace

QString runningCopyName(const QString& folder)
{
    // The user's own runtime folder, which no other user can write to; the
    // temporary folder where there is none, as for any local socket.
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::cleanPath(QDir::tempPath());
    const std::string path =
        runningCopySocketPath(QFile::encodeName(runtime).toStdString(),
                              QFile::encodeName(folder).toStdString(), ::getuid());
    return QFile::decodeName(QByteArray::fromStdString(path));
}

bool bringRunningCopyToFront(const QString& folder)
{
    return askRunningCopyToFront(QFile::encodeName(runningCopyName(folder)).toStdString(),
                                 answerWait);
}

RunningCopyServer::RunningCopyServer(const QString& folder, QWidget& window)
    : QObject(&window), window_(window),
      listener_(std::make_unique<RunningCopyListener>(
          QFile::encodeName(runningCopyName(folder)).toStdString()))
{
    if (!listener_->isListening())
        return;
    newQuestions_ = new QSocketNotifier(listener_->descriptor(), QSocketNotifier::Read, this);
    connect(newQuestions_, &QSocketNotifier::activated, this, &RunningCopyServer::takeQuestions);
}

RunningCopyServer::~RunningCopyServer()
{
    // Not heard any more before the socket closes.
    delete newQuestions_;
}

bool RunningCopyServer::isListening() const
{
    return listener_->isListening();
}

void RunningCopyServer::takeQuestions()
{
    while (auto question = listener_->nextQuestion())
        hear(std::move(question));
}

void RunningCopyServer::hear(std::unique_ptr<RunningCopyQuestion> question)
{
    auto* notifier = new QSocketNotifier(question->descriptor(), QSocketNotifier::Read, this);
    // The question goes with its notifier's connection: closed only once
    // the notifier no longer watches it.
    const std::shared_ptr<RunningCopyQuestion> asked(std::move(question));
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier, asked] {
        const RunningCopyQuestion::State state = asked->read();
        if (state == RunningCopyQuestion::State::incomplete)
            return;
        notifier->setEnabled(false);
        if (state == RunningCopyQuestion::State::toFront) {
            bringToFront();
            asked->answer();
        }
        notifier->deleteLater();
    });
}

void RunningCopyServer::bringToFront()
{
    window_.setWindowState((window_.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window_.show();
    window_.raise();
    // A box the window waits for stays in front of it and takes the keys.
    QWidget* box = QApplication::activeModalWidget();
    if (box && box != &window_)
        box->raise();
    QWidget& front = box ? *box : window_;
    front.activateWindow();
    activateOnX11(front);
}

}  // namespace decayfit
