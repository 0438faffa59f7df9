/*
 * Starts an FTP server over a fresh folder tree and hands tests the paths into it, so that they
 * can place files behind the server's back and inspect what a transfer stored. The constructor
 * does the whole setup or throws, and the destructor stops the server. Faults are changed while it
 * runs by rewriting a file whose path it got at the start. The free functions move whole files in
 * binary, without touching line ends.
 */
#pragma once
// The simulated node's FTP server for one test in a folder of its own: the
// flash folder, a fault file and the server's ready file.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "testsupport/FtpServer.h"

namespace k71q::testsupport {

class FtpdProcess {
public:
    // Servers that run at the same time need different names, as the folder of that name is
    // deleted first.
    explicit FtpdProcess(const std::string& name = "ftpd")
    {
        const char* tmp = std::getenv("TMPDIR");
        const char* source = std::getenv("K71Q_SOURCE_DIR");
        if (tmp == nullptr || source == nullptr)
            throw std::runtime_error("TMPDIR and K71Q_SOURCE_DIR must be set");
        m_dir = std::filesystem::path(tmp) / name;
        // Files and faults left by an earlier run would otherwise leak into this one.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir / "root" / "FLASH_FS");
        std::string error;
        if (!m_server.Start((m_dir / "root").string(), FaultFile(), m_dir.string(), error))
            throw std::runtime_error(error);
    }
    ~FtpdProcess() { Stop(); }

    std::uint16_t Port() const { return static_cast<std::uint16_t>(m_server.Port()); }
    std::filesystem::path Flash() const { return m_dir / "root" / "FLASH_FS"; }
    std::filesystem::path Root() const { return m_dir / "root"; }
    std::string FaultFile() const { return (m_dir / "faults").string(); }
    void SetFaults(const std::string& text) const
    {
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before the next command is sent. Empty text leaves no faults.
        std::ofstream(FaultFile(), std::ios::trunc) << text;
    }

    void Stop() { m_server.Stop(); }

private:
    std::filesystem::path m_dir;
    FtpServer m_server;
};

inline std::string ReadFile(const std::filesystem::path& path)
{
    // A file that can't be opened reads as an empty string.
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
    // Stepping by 7 through the 11 entries reaches them all, and i / 13 shifts the phase so that
    // the data has no short period. Byte 13 takes entry (91 + 1) % 11 = 4.
    for (std::size_t i = 0; i < size; ++i)
        s[i] = pattern[(i * 7 + i / 13) % sizeof pattern];
    return s;
}

} // namespace k71q::testsupport
