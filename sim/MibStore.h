#pragma once
// The simulated node's variables: OID -> typed value, kept in SNMP order.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace k71q::sim {

using Oid = std::vector<std::uint32_t>;

enum class ValueType { Integer, OctetString, IpAddress, Counter32, Gauge32, TimeTicks, ObjectId };

struct Value {
    ValueType type = ValueType::Integer;
    std::int64_t number = 0;          // Integer (signed 32-bit) and the unsigned 32-bit types
    std::vector<std::uint8_t> bytes;  // OctetString, IpAddress (4 bytes)
    Oid oid;                          // ObjectId

    static Value Int(std::int32_t v) { return {ValueType::Integer, v, {}, {}}; }
    static Value Text(std::string_view text) {
        return {ValueType::OctetString, 0, std::vector<std::uint8_t>(text.begin(), text.end()), {}};
    }
    friend bool operator==(const Value&, const Value&) = default;
};

enum class Access { ReadOnly, ReadWrite };

struct Entry {
    Value value;
    Access access = Access::ReadWrite;
};

// std::vector compares arc by arc and a prefix before its extensions, which
// is exactly the SNMP lexicographic order that GETNEXT walks.
class MibStore {
public:
    const Entry* Find(const Oid& oid) const;
    Entry* Find(const Oid& oid);
    // First variable strictly after oid; nullptr at the end of the MIB.
    const std::pair<const Oid, Entry>* Next(const Oid& oid) const;
    void Put(const Oid& oid, Entry entry);
    bool Remove(const Oid& oid);
    // Removes oid and everything below it; returns how many went.
    std::size_t RemoveSubtree(const Oid& prefix);
    std::size_t Size() const { return m_vars.size(); }
    const std::map<Oid, Entry>& All() const { return m_vars; }

private:
    std::map<Oid, Entry> m_vars;
};

bool HasPrefix(const Oid& oid, const Oid& prefix);
std::string FormatOid(const Oid& oid);
// Dotted decimal, a leading dot allowed; "E1." and "E2." stand for the node's
// enterprise branches 1.3.6.1.4.1.1713.1.1.1 and .2. At least two arcs, the
// first two encodable, at most 128 arcs.
std::optional<Oid> ParseOid(std::string_view text, std::string* error = nullptr);

const char* TypeName(ValueType type);
// Type keyword (long or net-snmp letter form) -> type.
std::optional<ValueType> ParseTypeName(std::string_view word);
// Parses the value text of a type; error gets the reason on failure.
std::optional<Value> ParseValue(ValueType type, std::string_view text, std::string& error);
// Type keyword and value text -> value; HEX and x read hex bytes into an OCTET STRING.
std::optional<Value> ParseTypedValue(std::string_view typeWord, std::string_view text, std::string& error);
// "TYPE value" in the form the scenario files use; strings quoted with escapes.
std::string FormatValue(const Value& value);
std::string QuoteText(const std::vector<std::uint8_t>& bytes);
// 0-15 for a hex digit, else -1.
int HexDigit(char c);

} // namespace k71q::sim
