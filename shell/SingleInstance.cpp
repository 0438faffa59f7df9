/*
 * Uses a local socket as the lock: whoever finds it answering sends a raise request and gives up,
 * and whoever finds it silent takes the name over and turns later requests into RaiseRequested.
 */
#include "shell/SingleInstance.h"

#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <functional>
#include <unistd.h>

#include "platform/registry/Registry.h"

namespace k71q::shell {

namespace {
constexpr int kConnectWaitMs = 1000;
constexpr char kRaise[] = "raise\n";
}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
    if (m_server) m_server->close();
}

// The user id in decimal and the hash in 16 zero-padded hex digits make the name: user 1000 with
// hash 0x2a gets PelmAppClass-1000-000000000000002a.
QString SingleInstance::ServerName() {
    std::size_t h = std::hash<std::string>{}(registry::HivePath(registry::Hive::CurrentUser));
    return QString("PelmAppClass-%1-%2").arg(static_cast<qulonglong>(::getuid())).arg(static_cast<qulonglong>(h), 16, 16, QChar('0'));
}

bool SingleInstance::Acquire() {
    const QString name = ServerName();
    {
        // The probe has to come before removeServer, which would otherwise take the name away from
        // a running instance.
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(kConnectWaitMs)) {
            probe.write(kRaise);
            // The write is only buffered up to here; without the wait the request could go down
            // with the probe.
            probe.waitForBytesWritten(kConnectWaitMs);
            probe.disconnectFromServer();
            return false;
        }
    }
    // Nobody answers: a socket left by a crashed run is removed.
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) return true;  // run without the guard rather than not at all
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                QByteArray data = socket->readAll();
                // Matched by content, so two requests that arrive in one read count once.
                if (data.contains("raise")) {
                    ++m_raiseRequests;
                    emit RaiseRequested();
                }
            });
        }
    });
    return true;
}

}  // namespace k71q::shell
