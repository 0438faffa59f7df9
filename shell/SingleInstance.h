#pragma once
// One terminal per user hive: the first start listens on a local socket whose
// name comes from "PelmAppClass" and the hive's path; a later start asks it to
// come to the front and gives up.
#include <QtCore/QObject>
#include <QtCore/QString>

class QLocalServer;

namespace k71q::shell {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString ServerName();
    // True when this process is the first; false when another instance runs
    // (it has been asked to come to the front).
    bool Acquire();
    int RaiseRequests() const { return m_raiseRequests; }

signals:
    void RaiseRequested();

private:
    QLocalServer* m_server = nullptr;
    int m_raiseRequests = 0;
};

}  // namespace k71q::shell
