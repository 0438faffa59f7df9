#pragma once
// The node's trap receivers: 20 entries of table 1 in MIB group 14, each
// entry one row (E2.1.2.3.1.column.entry). The manager reads them all and
// runs the trap destinations dialog; the dialog is known here only by its
// window handle, so a post after it has closed is dropped.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "node/ManagedObject.h"
#include "node/TableManager.h"
#include "platform/winmsg/Commands.h"
#include "platform/winmsg/WinMsg.h"

namespace k71q::node {

class CTrapDestinationManager;

inline constexpr std::uint32_t kTrapIndex = 6001;
inline constexpr std::uint32_t kTrapRowStatus = 6002;
inline constexpr std::uint32_t kTrapAddress = 6003;
inline constexpr std::uint32_t kTrapCommunity = 6004;
inline constexpr std::uint32_t kTrapInterface = 6005;
inline constexpr std::int32_t kTrapCreate = 4;
inline constexpr std::int32_t kTrapDestroy = 6;
inline constexpr std::int32_t kTrapOverEthernet = 1;
inline constexpr std::int32_t kTrapOverInband = 2;

class CTrapDestination final : public CManagedObject {
public:
    CTrapDestination(int entry, int mibGroup, int tableNumber, CTrapDestinationManager* owner);

    std::string GetName() override { return "Trap"; }
    int GetMibGroup(int) override { return m_mibGroup; }
    void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) override;
    int BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid) override;
    int GetAttributeIds(std::uint32_t* ids) override;
    int GetAttributeIndex(std::uint32_t attributeId) override;
    int GetValueCount() override { return GetAttributeCount(); }
    int GetAttributeCount() override;
    int SendSet(const SetItem* items, int count, bool reportErrors, int extraFlag) override;

    int Entry() const { return m_entry; }
    CTrapDestinationManager* Owner() const { return m_owner.load(); }
    // The manager is going: nothing may reach it any more.
    void ForgetOwner() { m_owner = nullptr; }

private:
    const int m_entry;
    // Copied from the manager, so that a queued SET never needs it.
    const int m_mibGroup;
    const int m_tableNumber;
    std::atomic<CTrapDestinationManager*> m_owner;  // not counted: it holds this entry
};

// Makes the trap destinations dialog for a manager; registered by the shell.
using TrapDestinationsDialogFactory =
    std::function<std::unique_ptr<IListDialog>(CTrapDestinationManager& manager, winmsg::WindowHandle parent)>;
void SetTrapDestinationsDialogFactory(TrapDestinationsDialogFactory factory);

class CTrapDestinationManager final : public CManagedObject {
public:
    static constexpr int kEntries = 20;

    explicit CTrapDestinationManager(CManagedObject* owner);
    ~CTrapDestinationManager() override;

    std::string GetName() override { return "Trap Destination Manager"; }
    int GetMibGroup(int) override { return 14; }
    int GetKind() override { return m_tableNumber; }
    void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) override;
    int Refresh() override;

    // Runs the dialog modally on the GUI thread; always 1.
    int OpenDialog(winmsg::WindowHandle parent);

    // Entry 1 to 20; null outside.
    CTrapDestination* GetEntry(int entry);
    winmsg::WindowHandle DialogWindow() const { return m_dialog.load(); }

private:
    std::array<Ref<CTrapDestination>, kEntries> m_entries;
    CManagedObject* const m_owner;  // the node object, not counted
    const int m_tableNumber = 1;
    std::atomic<winmsg::WindowHandle> m_dialog{winmsg::kNoWindow};
};

}  // namespace k71q::node
