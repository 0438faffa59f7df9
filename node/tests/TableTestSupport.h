/*
 * Gives tests two kinds of SNMP peer. With the fixture, a test changes the node's table by text
 * commands to the simulator while the engine's own thread runs, then reads the outcome from the
 * simulator's log and the recorder's error lines. The scripted agent instead runs a receive loop
 * on a thread of its own and builds each reply through a callback. Its stop flag and request
 * counter are atomic because the test thread touches them while that loop runs.
 */
#pragma once
// A k71q-sim with the alarm table, the request engine pointed at it and a
// recorder as main frame; plus a scripted agent for replies no real node sends.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "SimFixture.h"
#include "node/ActiveAlarm.h"
#include "platform/net/Socket.h"
#include "platform/snmp/Ber.h"

namespace k71q::node::testing {

// Ends in a dot so that column and row can be appended: column 3 of row 5 becomes the prefix plus
// "3.5".
inline constexpr const char* kAlarmColumnPrefix = "1.3.6.1.4.1.1713.1.1.2.1.4.2.1.";

class AlarmSimFixture : public ::testing::Test {
protected:
    void SetUp() override {
        SetMibVersion(600);
        std::string error;
        ASSERT_TRUE(sim.Start({"--scenario", SourceDir() + "/sim/scenarios/alarms.scn"}, error)) << error;
        RequestSettings settings;
        // The port is read after Start has succeeded, and settings and recorder are in place
        // before the SNMP thread starts and can use them.
        settings.agentPort = sim.SnmpPort();
        settings.retryCount = 0;
        SetRequestSettings(settings);
        frame = std::make_shared<MainFrameRecorder>();
        SetMainFrame(frame);
        StartSnmpThread("127.0.0.1", 1);
        ASSERT_TRUE(WaitUntil([] { return SessionsOpen(); }, 30000));
    }
    void TearDown() override {
        // The thread stops before its sessions close, and the simulator goes last. The
        // process-wide settings are put back so the next test starts from the defaults.
        StopSnmpThread();
        CloseSessions();
        SetMainFrame(nullptr);
        SetRequestSettings({});
        SetMibVersion(kInitialMibVersion);
        sim.Stop();
    }
    // Sets one column of one alarm row on the node.
    void SetColumn(int column, int row, const std::string& typeAndValue) {
        std::string answer =
            sim.Command("set " + std::string(kAlarmColumnPrefix) + std::to_string(column) + "." + std::to_string(row) +
                        " " + typeAndValue);
        // A failed ASSERT leaves just this helper; the calling test goes on.
        ASSERT_EQ(answer.find("error"), std::string::npos) << answer;
    }
    void RemoveRow(int row) {
        for (int column = 1; column <= 14; ++column) {
            std::string answer = sim.Command("remove " + std::string(kAlarmColumnPrefix) + std::to_string(column) +
                                             "." + std::to_string(row));
            ASSERT_EQ(answer.find("error"), std::string::npos) << answer;
        }
    }
    void AddRow(int row, int index, int type) {
        for (int column = 1; column <= 14; ++column) {
            // Column 1 takes the index and column 3 the type, which are independent of the row
            // number in the OID. Column 6 is text, so its value here goes unused.
            int value = column == 1 ? index : column == 3 ? type : 0;
            if (column == 6) SetColumn(column, row, "STRING \"added\"");
            else SetColumn(column, row, "INTEGER " + std::to_string(value));
        }
    }
    int GetNextCount() { return static_cast<int>(LogLinesOfType(sim.Log(), "getnext").size()); }
    std::vector<std::string> ErrorsContaining(const std::string& text) {
        std::vector<std::string> out;
        for (const auto& line : frame->Errors())
            if (line.find(text) != std::string::npos) out.push_back(line);
        return out;
    }

    SimProcess sim;
    std::shared_ptr<MainFrameRecorder> frame;
};

// Answers each request on loopback with what the script makes of it.
class ScriptedAgent {
public:
    using Script = std::function<snmp::Pdu(const snmp::Pdu& request)>;
    explicit ScriptedAgent(Script script) : m_script(std::move(script)) {
        // Port 0 lets the system pick a free port, which Port() reports. The thread starts last,
        // when the socket is in place.
        std::error_code ec;
        auto socket = net::UdpSocket::Bind({0x7F000001, 0}, ec);
        if (socket) m_socket = std::move(*socket);
        m_thread = std::thread([this] { Run(); });
    }
    // The loop sees the flag after at most one 50 ms wait plus a running script. Joining here
    // keeps the members alive until the thread is done.
    ~ScriptedAgent() {
        m_stop = true;
        m_thread.join();
    }
    std::uint16_t Port() const { return m_socket.LocalEndpoint().port; }
    int Requests() const { return m_requests.load(); }

private:
    void Run() {
        std::vector<std::uint8_t> buffer(65536);
        while (!m_stop.load()) {
            std::error_code ec;
            auto datagram = m_socket.ReceiveFrom(buffer, std::chrono::milliseconds(50), ec);
            if (datagram.size == 0) continue;
            auto decoded = snmp::DecodeMessage(std::span(buffer.data(), datagram.size));
            // Dropped datagrams are not counted. Past this check the PDU is taken to be a
            // snmp::Pdu, as std::get would throw on another alternative.
            if (!decoded.ok() || decoded.message.IsTrap()) continue;
            ++m_requests;
            snmp::Message reply = decoded.message;
            const auto& request = std::get<snmp::Pdu>(decoded.message.pdu);
            snmp::Pdu answer = m_script(request);
            // Type and request id are set after the script has run, so a script fills in just the
            // rest and its reply still matches the request.
            answer.type = snmp::PduType::Response;
            answer.requestId = request.requestId;
            reply.pdu = answer;
            auto bytes = snmp::EncodeMessage(reply);
            m_socket.SendTo(bytes, datagram.from, ec);
        }
    }

    Script m_script;
    net::UdpSocket m_socket;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::thread m_thread;
};

}  // namespace k71q::node::testing
