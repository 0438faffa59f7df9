#pragma once
// Runs the simulated node's FTP server (pyftpdlib) for one test: its own
// flash folder, an ephemeral port read from its ready file, a fault file,
// and a stop by pid.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace k71q::testsupport {

class FtpdProcess {
public:
    explicit FtpdProcess(const std::string& name = "ftpd")
    {
        const char* tmp = std::getenv("TMPDIR");
        const char* source = std::getenv("K71Q_SOURCE_DIR");
        if (tmp == nullptr || source == nullptr)
            throw std::runtime_error("TMPDIR and K71Q_SOURCE_DIR must be set");
        m_dir = std::filesystem::path(tmp) / name;
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir / "root" / "FLASH_FS");
        const std::string script = std::string(source) + "/sim/ftp/k71q_ftpd.py";
        const std::string ready = (m_dir / "ready").string();
        std::vector<std::string> args = {"/usr/bin/python3", script, "--root", (m_dir / "root").string(),
                                         "--ready", ready, "--faults", FaultFile()};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start the FTP server");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(ready);
            std::string line;
            if (in && std::getline(in, line) && line.rfind("ftp=", 0) == 0) {
                m_port = static_cast<std::uint16_t>(std::stoi(line.substr(4)));
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Stop();
        throw std::runtime_error("the FTP server did not get ready");
    }
    ~FtpdProcess() { Stop(); }

    std::uint16_t Port() const { return m_port; }
    std::filesystem::path Flash() const { return m_dir / "root" / "FLASH_FS"; }
    std::filesystem::path Root() const { return m_dir / "root"; }
    std::string FaultFile() const { return (m_dir / "faults").string(); }
    void SetFaults(const std::string& text) const
    {
        std::ofstream(FaultFile(), std::ios::trunc) << text;
    }

    void Stop()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    std::filesystem::path m_dir;
    pid_t m_pid = -1;
    std::uint16_t m_port = 0;
};

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Bytes that break any text handling: CR, LF, CR LF, 0xFF, NUL.
inline std::string AwkwardBinary(std::size_t size)
{
    std::string s(size, '\0');
    const char pattern[] = {'\r', '\n', '\xff', '\0', 'a', '\r', '\r', '\n', '\n', '\xff', '\xff'};
    for (std::size_t i = 0; i < size; ++i)
        s[i] = pattern[(i * 7 + i / 13) % sizeof pattern];
    return s;
}

} // namespace k71q::testsupport
