/*
 * Turns a comma-separated list such as "snmp=16161,telnet=2323" into a set of ports and holds the
 * set used by the whole process. ParsePortMap starts from the defaults and writes through Slot,
 * which Get also reads through, so one switch ties each service to its field. ProcessPortMap
 * parses the environment variable under call_once and keeps either the map or the failure text in
 * statics; PortFor goes through it and so can throw as well.
 */
#include "platform/net/PortMap.h"

#include <charconv>
#include <cstdlib>
#include <mutex>

namespace k71q::net {

namespace {

// The position here is also the index into seen in ParsePortMap, so that array's size and the loop
// bound of 4 must change together with this list.
constexpr Service kServices[] = {Service::Snmp, Service::Trap, Service::Telnet, Service::Ftp};

std::uint16_t& Slot(PortMap& map, Service service)
{
    switch (service) {
    case Service::Snmp: return map.snmp;
    case Service::Trap: return map.trap;
    case Service::Telnet: return map.telnet;
    case Service::Ftp: break;
    }
    return map.ftp;
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::uint16_t PortMap::Get(Service service) const noexcept
{
    // The cast only lets a const map share Slot; the port is copied out and nothing is written.
    return Slot(const_cast<PortMap&>(*this), service);
}

const char* ServiceName(Service service) noexcept
{
    switch (service) {
    case Service::Snmp: return "snmp";
    case Service::Trap: return "trap";
    case Service::Telnet: return "telnet";
    case Service::Ftp: break;
    }
    return "ftp";
}

std::optional<PortMap> ParsePortMap(std::string_view text, std::string& error)
{
    PortMap map;
    // Blank text must be caught here, because the loop would reject an empty item for having no
    // '='. A trailing comma, as in "snmp=1,", does leave such an item and is an error.
    if (Trim(text).empty())
        return map;
    bool seen[4] = {};
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view item = Trim(text.substr(0, comma));
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            error = "entry \"" + std::string(item) + "\" is not name=port";
            return std::nullopt;
        }
        const std::string_view name = Trim(item.substr(0, eq));
        const std::string_view number = Trim(item.substr(eq + 1));
        int index = -1;
        for (int i = 0; i < 4; ++i)
            if (name == ServiceName(kServices[i]))
                index = i;
        if (index < 0) {
            error = "unknown service \"" + std::string(name) + "\" (expected snmp, trap, telnet or ftp)";
            return std::nullopt;
        }
        if (seen[index]) {
            error = "service \"" + std::string(name) + "\" given twice";
            return std::nullopt;
        }
        seen[index] = true;
        unsigned value = 0;
        const auto res = std::from_chars(number.data(), number.data() + number.size(), value);
        // The end-pointer test rejects "80x", which from_chars reads as 80; "70000" parses but
        // fails the range test, and a sign never parses into an unsigned.
        if (number.empty() || res.ec != std::errc() || res.ptr != number.data() + number.size() || value > 65535) {
            error = "port \"" + std::string(number) + "\" of " + std::string(name) + " is not a number from 0 to 65535";
            return std::nullopt;
        }
        Slot(map, kServices[index]) = static_cast<std::uint16_t>(value);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return map;
}

const PortMap& ProcessPortMap()
{
    // Read once for the whole process; a malformed value throws on every call
    // so that no caller goes on with a wrong port.
    static std::once_flag once;
    static PortMap map;
    static std::string failure;
    // Concurrent first callers wait here until the lambda is done, so map and failure can be read
    // below without a lock.
    std::call_once(once, [] {
        const char* env = std::getenv("K71Q_PORTS");
        std::string error;
        if (auto parsed = ParsePortMap(env ? env : "", error))
            map = *parsed;
        else
            failure = "K71Q_PORTS: " + error;
    });
    if (!failure.empty())
        throw PortMapError(failure);
    return map;
}

std::uint16_t PortFor(Service service)
{
    return ProcessPortMap().Get(service);
}

} // namespace k71q::net
