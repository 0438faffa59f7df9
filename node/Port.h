/*
 * Declares the objects that stand for a card's ports and, on IDSL, for the channels inside a port.
 * A port creates its provisioning, link manager, queue manager and performance objects on demand
 * and keeps them in reference slots guarded by Lock(). Provisioning and queue objects read the
 * port back through GetIndices, GetKind or GetCardType to choose columns and OIDs, so changing an
 * override here changes what they request. The state values are atomics, so their getters need no
 * lock.
 */
#pragma once
// Ports of a card: CPort (LSM, MLA and trunk cards), CLinePort (DSL line
// cards), CCapLinePort (CAP2), CIdslPort (IDSL) with its eight channels.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "node/ManagedObject.h"
#include "node/NodeTypes.h"

namespace k71q::node {

class CCard;

// The "Options" switches that colour line ports (all on by default).
struct PortColourOptions {
    bool losYellow = true;  // "LosYellow"
    bool lprYellow = true;  // "LprYellow"
    bool miYellow = true;   // "MIYellow"
};
void SetPortColourOptions(PortColourOptions options);
PortColourOptions GetPortColourOptions();

class CPort : public CManagedObject {
public:
    CPort(CCard* card, int portIndex);
    ~CPort() override;

    void CloseWindows() override;
    void AddPages(IPageSink& pages) override;
    void GetColors(std::uint32_t& colour, std::uint32_t& second) override;
    // CQueue builds its interface number from i1, i2 and i3 and takes a negative value in one of
    // them to mean that there is no address. It replaces i4 to i6 with its own.
    void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) override;
    bool IsPermanent() override { return false; }
    bool IsRemovable() override { return true; }
    bool HasParent() override { return true; }
    bool HasChild() override { return false; }
    bool HasNext() override;
    bool HasPrevious() override;
    ObjectRef GetNext() override;
    ObjectRef GetPrevious() override;
    ObjectRef GetParent() override;
    void DetachWindowEverywhere(winmsg::WindowHandle window) override;
    std::string GetName() override;
    int GetMibGroup(int) override { return 4; }
    int GetKind() override;
    int Refresh() override;
    int GetAttributeIds(std::uint32_t* ids) override;
    int GetAttributeIndex(std::uint32_t attributeId) override;
    int GetValueCount() override { return GetAttributeCount(); }
    int GetAttributeCount() override;
    bool CreateTemplate(const std::string& path) override;
    bool RestoreTemplate(const std::string& path) override;

    virtual std::string GetKindName();
    // CSdslProvisioning chooses its column table and pages by this value, so a new DSL card type
    // needs a case there too.
    virtual int GetCardType();

    ObjectRef GetLinkManager(int linkId, bool wantManager);
    // CSdslProvisioning::Refresh passes in the value it has read for 14028, provided its column
    // table holds that id.
    void SetDisplayValue(int value);
    void SetConditions(int value);
    void SetAdminState(int value);
    void SetAvailability(int value);
    // Reads 1 until another value is stored; the other three state values start at 0.
    int GetDisplayValue() const { return m_alarmReporting.load(); }
    int GetConditions() const { return m_conditions.load(); }
    int GetAdminState() const { return m_admin.load(); }
    int GetAvailability() const { return m_availability.load(); }
    int PortIndex() const { return m_portIndex; }
    CCard* Card() const { return m_card; }
    // The sub-objects created so far (null until then).
    ObjectRef Provisioning();
    ObjectRef LinkManager();

protected:
    // The root's Refresh of this port's own values.
    int RefreshOwnValues();
    void Store(std::atomic<int>& field, int value);
    ObjectRef Ensure(ObjectRef& slot, int subObject);
    // A sub-object that the node builds itself when the factory gives none (under Lock()).
    ObjectRef CreateOwnPart(int subObject);
    void AddSubObjectPages(IPageSink& pages, ObjectRef& slot, int subObject, int fallbackKind);

    ObjectRef m_linkManager;  // under Lock()
    const int m_portIndex;
    // Plain pointer, fixed at construction. CInterfaceProvisioning tests it for null before it
    // asks the card for an OID.
    CCard* const m_card;
    ObjectRef m_atmPm;             // under Lock()
    ObjectRef m_queueManager;      // under Lock()
    ObjectRef m_congestionPm;      // under Lock()
    // The object held here points back to the port without a count, so the port's destructor has
    // to clear that link.
    ObjectRef m_provisioning;      // under Lock()
    std::atomic<int> m_conditions{0};
    std::atomic<int> m_admin{0};
    std::atomic<int> m_availability{0};
    std::atomic<int> m_alarmReporting{1};
    std::atomic<bool> m_displayChanged{false};
};

class CLinePort : public CPort {
public:
    using CPort::CPort;
    void AddPages(IPageSink& pages) override;
    // This kind makes CQueue::InterfaceIndex add 1 to i2: an i2 of 4 becomes slot 5.
    int GetKind() override { return kPortKindLine; }
    int QueueRefresh() override;
    int Refresh() override;
};

class CCapLinePort final : public CLinePort {
public:
    CCapLinePort(CCard* card, int portIndex);
    ~CCapLinePort() override;
    void AddPages(IPageSink& pages) override;
    void DetachWindowEverywhere(winmsg::WindowHandle window) override;
    int Refresh() override;
    int GetAttributeIds(std::uint32_t* ids) override;
    int GetAttributeIndex(std::uint32_t attributeId) override;
    // Overridden separately from GetAttributeCount, whereas in CPort the two are the same number.
    int GetValueCount() override;
    int GetAttributeCount() override;
    int GetCardType() override { return kCardCap2; }
    void AttachCount(bool attach);
    int Attachments() const { return m_attachments.load(); }

private:
    std::atomic<int> m_attachments{0};
    ObjectRef m_actuals;  // under Lock()
    ObjectRef m_capPm;    // under Lock()
};

class CIdslPort;

class CIdslChannel final : public CManagedObject {
public:
    CIdslChannel(CIdslPort* owner, int channel);
    void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) override;
    int BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid) override;
    std::string GetName() override { return "IDSL Channel"; }
    int GetMibGroup(int) override { return 15; }
    int Refresh() override;
    int GetAttributeIds(std::uint32_t* ids) override;
    int GetAttributeIndex(std::uint32_t attributeId) override;
    int GetValueCount() override { return GetAttributeCount(); }
    int GetAttributeCount() override;
    int Channel() const { return m_channel; }

private:
    const int m_channel;
    // Not counted: the port holds its channels by Ref, and a counted link back would keep both
    // alive.
    CIdslPort* const m_owner;
};

class CIdslPort final : public CLinePort {
public:
    CIdslPort(CCard* card, int portIndex);
    ~CIdslPort() override;
    int Refresh() override;
    // Numbers start at 1, so Channel(3) is m_channels[2]. The index is not checked: the caller
    // must stay within 1 to 8.
    CIdslChannel& Channel(int number) { return *m_channels[static_cast<std::size_t>(number - 1)]; }

private:
    std::array<Ref<CIdslChannel>, 8> m_channels;
    int m_reserved = 0;
};

}  // namespace k71q::node
