#pragma once
// The trace identifiers of a trunk: the transmitted, expected and received
// texts of the Section and Path blocks (OC3/STM) or of the E3 trail. Texts
// are bytes, shown one byte per character (Latin-1), so line feeds, carriage
// returns and bytes above 127 come back unchanged; they travel as OCTET
// STRING items in the same SET as the integers.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pages/QueuePages.h"

class QLineEdit;

namespace k71q::pages {

class CTraceDataPage : public CLaidOutPage {
    Q_OBJECT
public:
    CTraceDataPage(node::CManagedObject* provisioning, bool oc3);

    void ReadValues() override;
    void ShowValues() override;

    // The text padded with blanks (or cut) to `size` bytes whose last two
    // bytes are a line feed and a carriage return (size 2 or more).
    static std::string CrLfForm(std::string text, int size);
    static node::SetItem MakeOctetString(std::uint32_t attributeId, const std::string& text);
    // A size typed into a size box: a whole number from 1 to 64, else false.
    static bool ParseSize(const QString& text, int& size);

    static constexpr int kMaxSize = 64;
    static constexpr const char* kBadSize = "Please enter a trace size from 1 to 64.";

protected:
    void BuildControls() override;
    void OnInitDialog() override;
    void OnCommand(int controlId, int code) override;
    void AfterRefresh() override { ApplyTrailRule(); }

private:
    struct Block {
        std::int32_t enable = 0;
        std::int32_t size = 16;
        std::string transmit, expected, received;
    };
    enum Text { kTransmit, kExpected, kReceived };

    int Blocks() const { return m_oc3 ? 2 : 1; }
    // Reads the edits and the size boxes into the page values; false (and,
    // with `prompt`, a message) when a size box holds no valid size.
    bool UpdateData(bool prompt);
    void ShowBlock(int block);
    void SetCrLfBox(int boxId, const std::string& text, int size);
    void ApplyTextLimit(int boxId, int editId, std::string& text, int size);
    void SetLimit(QLineEdit* edit, int limit);
    void AddText(std::uint32_t attributeId, std::string text, int boxId, int size,
                 std::vector<node::SetItem>& items);
    void Apply();
    void OnSize(int block, int code);
    // Section: re-reads the fields and limits the texts to the size in the box.
    void FrameSectionTexts();
    // E3: the trail's own controls take part only with "Direct Mapping G804".
    void ApplyTrailRule();

    bool m_oc3;
    std::array<Block, 2> m_blocks{};
    // A Section size typed that the texts have not been framed to yet.
    bool m_sizeTyped = false;
};

}  // namespace k71q::pages
