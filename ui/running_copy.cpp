#include "ui/running_copy.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QWidget>

#include <unistd.h>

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
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = runningCopyName(folder);
    if (!server_->listen(name) && server_->serverError() == QAbstractSocket::AddressInUseError) {
        // Left by a copy that ended without removing it: this copy holds
        // the report, so no other one runs here.
        QLocalServer::removeServer(name);
        server_->listen(name);
    }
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
    window_.activateWindow();
    // A box the window waits for stays in front of it.
    if (QWidget* box = QApplication::activeModalWidget(); box && box != &window_) {
        box->raise();
        box->activateWindow();
    }
}

}  // namespace decayfit
