#include "ui/running_copy.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QWidget>
#include <cstdlib>

#include <unistd.h>
#include <xcb/xcb.h>

namespace decayfit {

namespace {

const QByteArray request = "front\n";
const QByteArray reply = "shown\n";

// Long enough for a window busy with a long run to get to the question.
constexpr int answerWaitMs = 5000;

QString canonicalFolder(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir(folder).absolutePath() : canonical;
}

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
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(canonicalFolder(folder).toUtf8());
    hash.addData(QByteArray(1, '\0'));
    hash.addData(QByteArray::number(static_cast<qulonglong>(::getuid())));
    // 32 hex digits keep the socket's path well within what a Unix socket takes.
    const QString name =
        QStringLiteral("decayfit-") + QString::fromLatin1(hash.result().toHex().left(32));
    // The user's own runtime folder, which no other user can write to; Qt's
    // temporary folder where there is none.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? name : QDir(runtime).filePath(name);
}

bool bringRunningCopyToFront(const QString& folder)
{
    QLocalSocket socket;
    socket.connectToServer(runningCopyName(folder));
    if (!socket.waitForConnected(answerWaitMs))
        return false;
    socket.write(request);
    if (!socket.waitForBytesWritten(answerWaitMs))
        return false;
    QByteArray answer;
    while (answer.size() < reply.size() && socket.waitForReadyRead(answerWaitMs))
        answer += socket.readAll();
    return answer == reply;
}

RunningCopyServer::RunningCopyServer(const QString& folder, QWidget& window)
    : QObject(&window), window_(window), server_(new QLocalServer(this))
{
    // With an access option Qt makes the socket aside and renames it into
    // place, so one left by a killed copy is replaced; this copy holds the
    // report, so no other one answers there.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->listen(runningCopyName(folder));
    connect(server_, &QLocalServer::newConnection, this, &RunningCopyServer::answer);
}

bool RunningCopyServer::isListening() const
{
    return server_->isListening();
}

void RunningCopyServer::answer()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            if (socket->readLine() == request) {
                bringToFront();
                socket->write(reply);
            }
            socket->disconnectFromServer();
        });
    }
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
