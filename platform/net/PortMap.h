#pragma once
// The node's well-known ports and their process-wide override K71Q_PORTS,
// e.g. "snmp=16161,trap=0,telnet=2323,ftp=2121" (0 = an ephemeral port).

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace k71q::net {

enum class Service { Snmp, Trap, Telnet, Ftp };

struct PortMap {
    std::uint16_t snmp = 161;
    std::uint16_t trap = 162;
    std::uint16_t telnet = 23;
    std::uint16_t ftp = 21;

    std::uint16_t Get(Service service) const noexcept;
    friend bool operator==(const PortMap&, const PortMap&) = default;
};

// "snmp", "trap", "telnet", "ftp"
const char* ServiceName(Service service) noexcept;

// Parses an override list onto the defaults. Empty text gives the defaults.
// Unknown names, repeated names, missing '=', non-decimal or out-of-range
// numbers are errors (error gets a readable reason); nothing is half-applied.
std::optional<PortMap> ParsePortMap(std::string_view text, std::string& error);

class PortMapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The process-wide map: the defaults overridden by K71Q_PORTS, read once.
// Throws PortMapError (message starts with "K71Q_PORTS") when it is malformed.
const PortMap& ProcessPortMap();
// Shorthand for ProcessPortMap().Get(service).
std::uint16_t PortFor(Service service);

} // namespace k71q::net
