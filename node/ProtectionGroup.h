#pragma once
// The protection group that the two trunk cards of the control shelf form.
#include "node/ManagedObject.h"

namespace k71q::node {

class CCard;

class CProtectionGroup final : public CManagedObject {
public:
    explicit CProtectionGroup(CCard* owner);
    void AddPages(IPageSink& pages) override;
    // The group's OIDs carry no instance index of their own.
    void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) override;
    std::string GetName() override { return "Protection Group"; }
    int GetMibGroup(int) override { return 7; }
    bool IsPermanent() override { return false; }
    bool IsRemovable() override { return false; }
    CManagedObject* GetRefreshTarget() override;
    void DetachWindowEverywhere(winmsg::WindowHandle window) override { DetachWindow(window); }
    int GetAttributeIds(std::uint32_t* ids) override;
    int GetAttributeIndex(std::uint32_t attributeId) override;
    int GetValueCount() override { return GetAttributeCount(); }
    int GetAttributeCount() override;
    CCard* Owner() const { return m_owner; }

private:
    CCard* const m_owner;
};

}  // namespace k71q::node
