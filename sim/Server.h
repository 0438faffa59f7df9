#pragma once
// The simulated node's process loop: the SNMP agent's UDP socket, the
// control channel's Unix socket, delayed and held replies and a wake-up to stop.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/Socket.h"
#include "sim/Agent.h"
#include "sim/Control.h"
#include "sim/Faults.h"

namespace k71q::sim {

struct ServerOptions {
    std::uint32_t address = net::kLoopbackAddress;
    std::uint16_t snmpPort = 161;   // 0 = ephemeral
    std::uint16_t trapPort = 162;   // the port map's trap port, reported in the ready file
    std::string controlPath;        // the control socket
    std::string readyPath;          // written once listening; empty = none
    std::string trapCommunity;      // community of traps sent from the control channel
};

class Server {
public:
    Server(Agent& agent, ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds the sockets and writes the ready file. False with a reason.
    bool Start(std::string& error);
    // Serves until wakeFd becomes readable; false with a reason when the
    // wait itself failed.
    bool Run(int wakeFd, std::string& error);

    std::uint16_t SnmpPort() const { return m_snmpPort; }

private:
    struct Client {
        net::UniqueFd fd;
        std::string in;
        std::string out;
        bool closing = false;  // no more commands: flush, then half-close
        bool halfClosed = false;
        bool eof = false;
    };
    struct Pending {
        std::chrono::steady_clock::time_point due;
        std::vector<std::uint8_t> datagram;
        net::Endpoint to;
    };

    // An answer kept until the control channel releases it.
    struct Held {
        std::vector<std::uint8_t> datagram;
        net::Endpoint to;
    };

    void OnDatagram();
    void Reply(const snmp::Message& message, const net::Endpoint& to, int delayMs);
    void Send(const std::vector<std::uint8_t>& datagram, const net::Endpoint& to);
    void OnAccept();
    void OnClientReadable(Client& client);
    void OnClientWritable(Client& client);
    bool WriteReadyFile(std::string& error);

    Agent& m_agent;
    ServerOptions m_options;
    net::UdpSocket m_udp;
    net::UniqueFd m_listener;
    bool m_socketCreated = false;
    std::uint16_t m_snmpPort = 0;
    FaultTable m_faults;
    RequestLog m_log;
    std::unique_ptr<Controller> m_controller;
    std::vector<std::unique_ptr<Client>> m_clients;
    std::vector<Pending> m_pending;
    std::vector<Held> m_held;
    std::chrono::steady_clock::time_point m_started;
    std::uint64_t m_malformed = 0;
};

} // namespace k71q::sim
