// k71q-sim: a K71q node on loopback for the tests and the demo.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/net/PortMap.h"
#include "platform/net/Socket.h"
#include "sim/Agent.h"
#include "sim/CardCreation.h"
#include "sim/DefaultScenario.h"
#include "sim/Scenario.h"
#include "sim/Server.h"
#include "sim/mcp/McpModel.h"
#include "sim/tables/TablesModel.h"
#include "sim/vxshell/ShellServices.h"

namespace {

// Set to main's Wakeup while signals may stop the server and null otherwise. It is atomic because
// a signal can interrupt main between any two instructions.
std::atomic<k71q::net::Wakeup*> g_wakeup{nullptr};

extern "C" void OnSignal(int)
{
    // Once main has cleared the pointer, a late signal finds null and does nothing instead of
    // touching a destroyed Wakeup.
    if (auto* w = g_wakeup.load())
        w->Signal();
}

const char* kUsage =
    "usage: k71q-sim [options]\n"
    "Serves a simulated K71q node's SNMPv1 agent on 127.0.0.1 until SIGINT or SIGTERM.\n"
    "Ports come from K71Q_PORTS (snmp=..., trap=...; 0 = ephemeral), else 161 and 162.\n"
    "\n"
    "  --scenario FILE          load this scenario instead of the built-in full rack;\n"
    "                           repeat to lay files over each other in order\n"
    "  --ready FILE             once listening, write snmp=PORT, trap=PORT and\n"
    "                           control=PATH lines to FILE (atomically)\n"
    "  --control PATH           control socket (default $XDG_RUNTIME_DIR, else $TMPDIR,\n"
    "                           else /tmp, k71q-sim-PID.sock)\n"
    "  --read-community TEXT    read community (default: the node's)\n"
    "  --write-community TEXT   write community (default: the node's)\n"
    "  --trap-community TEXT    community of traps sent through the control channel\n"
    "                           (default: the read community)\n"
    "  --flash DIR              flash folders of the node's shell and FTP server\n"
    "                           (default: a temporary folder, removed at the end)\n"
    "  --shell-faults FILE      shell faults, read before every command\n"
    "  --ftp-faults FILE        FTP faults, read before every command\n"
    "  --help                   this text\n"
    "With telnet=PORT or ftp=PORT in K71Q_PORTS it also serves the node's shell over\n"
    "Telnet and its flash over FTP, and adds telnet=PORT and ftp=PORT to the ready file.\n";

// Whether K71Q_PORTS names the service (the shell and FTP run only then).
bool PortNamed(const char* name)
{
    const char* env = std::getenv("K71Q_PORTS");
    // getenv returns null for an unset variable, and building a std::string from null is
    // undefined, so unset becomes empty text, which names no service.
    const std::string text = env ? env : "";
    std::size_t pos = 0;
    // For "snmp=0,telnet=23" the first item ends at the comma at 6 and pos becomes 7. The second
    // find fails, so min() ends the item at the text's size, 16; pos becomes 17 and the loop
    // stops. Without min(), end + 1 would wrap to 0 and the loop would start over.
    while (pos <= text.size()) {
        const std::size_t end = std::min(text.find(',', pos), text.size());
        const std::string item = text.substr(pos, end - pos);
        // The name must match exactly and spaces are not trimmed. Without '=' the whole item is
        // compared, so a bare "telnet" names the service too.
        if (item.substr(0, item.find('=')) == name)
            return true;
        pos = end + 1;
    }
    return false;
}

std::string DefaultControlPath()
{
    // A variable that is set but empty counts as unset, otherwise the socket would land in the
    // root folder.
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (!dir || !*dir)
        dir = std::getenv("TMPDIR");
    if (!dir || !*dir)
        dir = "/tmp";
    // The process id keeps simulators running side by side from sharing one default socket path.
    return std::string(dir) + "/k71q-sim-" + std::to_string(::getpid()) + ".sock";
}

} // namespace

int main(int argc, char** argv)
{
    using namespace k71q;
    std::vector<std::string> scenarios;
    sim::ServerOptions options;
    sim::Communities communities;
    std::string trapCommunity;
    bool trapCommunityGiven = false;
    sim::vx::ShellServiceOptions shell;

    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Takes the argument after the current option and advances i, so the loop does not read
        // the value as an option. Whatever follows is taken, even text starting with dashes. A
        // missing value ends the program with status 2, the status for usage errors.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "k71q-sim: %s needs a value\n%s", argv[i], kUsage);
                std::exit(2);
            }
            out = argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--scenario") {
            // emplace_back returns a reference to the new empty string and value() fills it in
            // place, which keeps the files in command-line order.
            value(scenarios.emplace_back());
        } else if (arg == "--ready") {
            value(options.readyPath);
        } else if (arg == "--control") {
            value(options.controlPath);
        } else if (arg == "--read-community") {
            value(communities.read);
        } else if (arg == "--write-community") {
            value(communities.write);
        } else if (arg == "--flash") {
            value(shell.flashRoot);
        } else if (arg == "--shell-faults") {
            value(shell.shellFaultFile);
        } else if (arg == "--ftp-faults") {
            value(shell.ftpFaultFile);
        } else if (arg == "--trap-community") {
            value(trapCommunity);
            // A flag rather than a test for empty text, so that an explicitly empty trap community
            // is kept and does not fall back to the read community.
            trapCommunityGiven = true;
        } else {
            std::fprintf(stderr, "k71q-sim: unknown option %s\n%s", argv[i], kUsage);
            return 2;
        }
    }
    // Checked after the whole command line is read, so defaults take part: one given community
    // that equals the other's default is refused too.
    if (communities.read == communities.write) {
        std::fprintf(stderr, "k71q-sim: the read and write communities must differ\n");
        return 2;
    }

    sim::Scenario scenario;
    try {
        if (scenarios.empty()) {
            sim::LoadScenarioText(sim::DefaultScenarioText(), "default rack", ".", scenario);
        }
        // All files load into the same scenario object, in order. The built-in rack is loaded only
        // when no file is given, so it never lies beneath them.
        for (const auto& file : scenarios)
            sim::LoadScenarioFile(file, scenario);
        // Read inside the try so that an exception from the port map is reported like a bad
        // scenario, with status 1.
        const auto& ports = net::ProcessPortMap();
        options.snmpPort = ports.snmp;
        options.trapPort = ports.trap;
        // The port number cannot tell whether a service is wanted, since 0 asks for an ephemeral
        // port; being named in K71Q_PORTS decides.
        shell.telnet = PortNamed("telnet");
        shell.ftp = PortNamed("ftp");
        shell.telnetPort = ports.telnet;
        shell.ftpPort = ports.ftp;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "k71q-sim: %s\n", e.what());
        return 1;
    }
    if (options.controlPath.empty())
        options.controlPath = DefaultControlPath();
    options.trapCommunity = trapCommunityGiven ? trapCommunity : communities.read;
    shell.controlPath = options.controlPath;
    // Keeps the folder with its slash: "/tmp/a.sock" gives "/tmp/". Without a slash rfind returns
    // npos, npos + 1 wraps to 0 and the result is empty.
    shell.tempParent = options.controlPath.substr(0, options.controlPath.rfind('/') + 1);
    // With the shell or FTP the ready file is written once all of them listen.
    std::string readyPath;
    // Emptying options.readyPath tells the server to write no ready file. This must happen before
    // the server is built from options below.
    if (shell.telnet || shell.ftp)
        readyPath = std::exchange(options.readyPath, std::string());

    net::Wakeup wakeup;
    if (!wakeup.IsValid()) {
        std::fprintf(stderr, "k71q-sim: cannot create the wake-up descriptor\n");
        return 1;
    }
    // Published before the handlers are installed, so the first signal they catch already finds
    // it.
    g_wakeup = &wakeup;
    struct sigaction sa{};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // Writing to a peer that has closed its connection then fails with an error instead of killing
    // the process.
    std::signal(SIGPIPE, SIG_IGN);

    // Declared outside the block below because the server keeps a reference to the agent and must
    // be destroyed first.
    sim::Agent agent(std::move(scenario), communities);
    // The hooks go in before the server starts, so the first SET it serves already meets them.
    sim::mcp::Install(agent);
    sim::tables::Install(agent);
    sim::InstallCardCreation(agent);
    int status = 0;
    {
        // At the end of this block the services are destroyed first, then the server, while the
        // agent and the wake-up still exist.
        sim::Server server(agent, options);
        sim::vx::ShellServices services;
        std::string error;
        // The order matters: SnmpPort() and ReadyLines() are read only after both starts have
        // succeeded, when an ephemeral port is known. The first failing step skips the rest and
        // leaves its reason in error.
        if (!server.Start(error) || !services.Start(shell, error) ||
            (!readyPath.empty() &&
             !sim::vx::WriteFileAtomically(readyPath,
                                           "snmp=" + std::to_string(server.SnmpPort()) + "\ntrap=" +
                                               std::to_string(options.trapPort) + "\ncontrol=" +
                                               options.controlPath + "\n" + services.ReadyLines(),
                                               error))) {
            std::fprintf(stderr, "k71q-sim: %s\n", error.c_str());
            status = 1;
        } else if (!server.Run(wakeup.Fd(), error)) {
            std::fprintf(stderr, "k71q-sim: %s\n", error.c_str());
            status = 1;
        }
    }
    // The handlers stay installed, so the pointer is cleared before wakeup goes out of scope.
    g_wakeup = nullptr;
    return status;
}
