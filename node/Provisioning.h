#pragma once
// A port's configuration objects: DS3/E3, OC3/STM and DSL (also T1/E1)
// provisioning. Each owns the port's performance object and adds its pages
// after its own. The owner port clears the link when it goes; an ownerless
// object names no variable and sends nothing.
#include <atomic>
#include <span>
#include <string>

#include "node/ManagedObject.h"

namespace k71q::node {

class CPort;
class CSdslActuals;

class CInterfaceProvisioning : public CManagedObject {
public:
    explicit CInterfaceProvisioning(CPort* owner);
    ~CInterfaceProvisioning() override;

    void AddPages(IPageSink& pages) override;
    void DetachWindowEverywhere(winmsg::WindowHandle window) override;
    void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) override;
    std::string GetName() override { return "Interface Provisioning"; }
    int GetMibGroup(int) override { return 4; }
    bool IsPermanent() override { return false; }
    bool IsRemovable() override { return false; }
    CManagedObject* GetRefreshTarget() override;
    int QueueRefresh() override;
    int Refresh() override;
    int SendSet(const SetItem* items, int count, bool reportErrors, int extraFlag) override;
    int BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid) override;
    int GetAttributeIds(std::uint32_t* ids) override;
    int GetAttributeIndex(std::uint32_t attributeId) override;
    int GetValueCount() override { return GetAttributeCount(); }
    int GetAttributeCount() override;

    // The performance object, created on first use.
    virtual ObjectRef CreatePm() = 0;
    ObjectRef Pm();
    // The owner port, or null once it has gone. The pointer is only safe on
    // the GUI thread, where ports are destroyed.
    CPort* OwnerPort();
    int OwnerCardType();
    // Called by the owner port's destructor.
    virtual void ClearOwner();

protected:
    // The id table for the owner's card type and port (empty without an owner).
    virtual std::span<const AttributeColumn> Columns() = 0;
    virtual void AddOwnPages(IPageSink& pages) = 0;

    ObjectRef m_pm;  // under Lock()

private:
    CPort* m_owner;  // under Lock(); not counted: the port holds this object
};

class CDs3Provisioning final : public CInterfaceProvisioning {
public:
    using CInterfaceProvisioning::CInterfaceProvisioning;
    std::string GetName() override { return "DS3 Provisioning"; }
    ObjectRef CreatePm() override;

protected:
    std::span<const AttributeColumn> Columns() override;
    void AddOwnPages(IPageSink& pages) override;
};

class COc3Provisioning final : public CInterfaceProvisioning {
public:
    using CInterfaceProvisioning::CInterfaceProvisioning;
    std::string GetName() override { return "OC3 Provisioning"; }
    ObjectRef CreatePm() override;

protected:
    std::span<const AttributeColumn> Columns() override;
    void AddOwnPages(IPageSink& pages) override;
};

class CSdslProvisioning final : public CInterfaceProvisioning {
public:
    explicit CSdslProvisioning(CPort* owner);
    ~CSdslProvisioning() override;
    std::string GetName() override { return "SDSL Provisioning"; }
    ObjectRef CreatePm() override;
    int Refresh() override;
    void DetachWindowEverywhere(winmsg::WindowHandle window) override;
    void ClearOwner() override;

    // +1 on attach, -1 on detach; the first attachment queues the port's refresh.
    void AttachCount(bool attach);
    int Attachments() const { return m_attachments.load(); }
    // The actuals child, created on first use.
    ObjectRef Actuals();

protected:
    std::span<const AttributeColumn> Columns() override;
    void AddOwnPages(IPageSink& pages) override;

private:
    void ClearActualsOwner();

    std::atomic<int> m_attachments{0};
    ObjectRef m_actuals;  // under Lock()
};

}  // namespace k71q::node
