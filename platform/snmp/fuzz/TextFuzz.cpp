// The text parsers of the SNMP and network layer: OID text, dotted IPv4 and
// the K71Q_PORTS list. Whatever parses must format back to text that parses
// to the same value.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/net/PortMap.h"
#include "platform/net/Socket.h"
#include "platform/snmp/Oid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace k71q;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto oid = snmp::ParseOid(text)) {
        if (oid->empty() || oid->size() > snmp::kMaxOidArcs || snmp::ParseOid(snmp::FormatOid(*oid)) != oid)
            std::abort();
    }
    if (const auto address = net::ParseIpv4(text)) {
        if (net::ParseIpv4(net::FormatIpv4(*address)) != address)
            std::abort();
    }
    std::string error;
    if (const auto map = net::ParsePortMap(text, error)) {
        const std::string again = "snmp=" + std::to_string(map->snmp) + ",trap=" + std::to_string(map->trap) +
                                  ",telnet=" + std::to_string(map->telnet) + ",ftp=" + std::to_string(map->ftp);
        const auto reparsed = net::ParsePortMap(again, error);
        if (!reparsed || !(*reparsed == *map))
            std::abort();
    } else if (error.empty()) {
        std::abort(); // a rejection always says why
    }
    return 0;
}
