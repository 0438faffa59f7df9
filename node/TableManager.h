#pragma once
// Mirrors one SNMP table whose rows come and go: a map of row objects keyed
// by the row key, loaded by a GETNEXT walk on the request thread. The walk
// merges the answer into the existing row objects and drops the rows that
// the node no longer has. The manager also owns the modal list dialog that
// shows its rows; the dialog is known here only by its window handle, so a
// post to a dialog that has gone is dropped.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "node/ManagedObject.h"
#include "node/TableRow.h"
#include "platform/snmp/Value.h"
#include "platform/winmsg/WinMsg.h"

namespace k71q::node {

class CTableManager;

// A list dialog as the node layer sees it (the shell implements it).
class IListDialog {
public:
    virtual ~IListDialog() = default;
    // Receives IDOK when a walk has finished and Redisplay for new rows.
    virtual winmsg::WindowHandle Window() = 0;
    // Runs the dialog modally on the GUI thread; returns when it closes.
    virtual int RunModal() = 0;
};

// Makes the list dialog of a table (by the manager's MIB group); registered
// by the shell at start-up.
using ListDialogFactory = std::function<std::unique_ptr<IListDialog>(CTableManager& manager,
                                                                     winmsg::WindowHandle parent)>;
void SetListDialogFactory(int mibGroup, ListDialogFactory factory);
ListDialogFactory GetListDialogFactory(int mibGroup);

class CTableManager : public CManagedObject {
public:
    static constexpr std::uint32_t kBuckets = 17;
    static std::uint32_t BucketOf(std::uint32_t key) { return (key >> 4) % kBuckets; }

    CTableManager() = default;
    ~CTableManager() override;

    // Creates and runs the list dialog modally; a table never loaded starts its walk. Always 1.
    virtual int OpenDialog(winmsg::WindowHandle parent);
    virtual bool IsLoaded() { return m_loaded.load(); }
    // A walk has read the table to its end (neither cut short nor stopped).
    bool HasFinishedWalk() const { return m_finishedWalk.load(); }
    virtual std::unique_ptr<IListDialog> CreateDialog(winmsg::WindowHandle parent) = 0;
    // A new row from one row of walk results, or null to skip it.
    virtual Ref<CTableRow> CreateRow(const snmp::VarBindList& bindings) = 0;

    void CloseWindows() override;
    void UpdateDialog() override;
    int Refresh() override;
    bool IsDisplayed() override { return m_dialog.load() != winmsg::kNoWindow; }

    void InsertRow(CTableRow* row);
    void RekeyRow(CTableRow* row, std::uint32_t newKey);
    void RemoveRow(std::uint32_t key, CTableRow* row);

    // Copies, for the dialog (GUI thread) and tests.
    std::vector<Ref<CTableRow>> Rows();
    Ref<CTableRow> FindRow(std::uint32_t key);
    std::size_t RowCount();

    // Set from the list dialog to stop a running walk.
    void Cancel() { m_cancel = true; }
    // Set by the walk before it posts IDOK to the dialog.
    bool IsWalkFinished() const { return m_walkFinished.load(); }
    void ClearWalkFinished() { m_walkFinished = false; }
    winmsg::WindowHandle DialogWindow() const { return m_dialog.load(); }

protected:
    // Reads the scalar that a table's walk reads first. Returns the request
    // status; rows becomes the scalar's value, or stays -1 when the table
    // has no such scalar. A value of 0 means the table is empty.
    virtual int ReadTableProbe(std::int32_t& rows);

private:
    struct Entry {
        std::uint32_t key;
        Ref<CTableRow> row;
    };
    Entry* FindEntry(std::uint32_t key);
    void StoreEntry(std::uint32_t key, CTableRow* row);
    bool EraseEntry(std::uint32_t key, CTableRow* row);
    void TellDialogWalkFinished();

    std::array<std::vector<Entry>, kBuckets> m_map;
    std::atomic<bool> m_loaded{false};
    std::atomic<bool> m_finishedWalk{false};
    std::atomic<winmsg::WindowHandle> m_dialog{winmsg::kNoWindow};
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_walkFinished{false};
};

}  // namespace k71q::node
