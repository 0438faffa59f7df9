// The dial-up link to the node when the caller gives no address.
#pragma once

#include <memory>
#include <string>

#include "platform/dialup/DialUp.h"

namespace zt::bck {

inline constexpr const char* kDialUpEntry = "Korvane";

class TRasLink {
public:
    // provider: null = the system's (loaded on first use).
    explicit TRasLink(const std::string& entry = {}, k71q::dialup::DialUpProvider* provider = nullptr);
    virtual ~TRasLink();
    TRasLink(const TRasLink&) = delete;
    TRasLink& operator=(const TRasLink&) = delete;

    void SetEntryName(const std::string& name) { entry_ = name; }
    k71q::dialup::LinkHandle FindConnection(const std::string& name);
    bool IsConnected();
    void Connect();
    std::string GetServerAddress();
    void HangUp();
    void Unload();
    bool DialledByUs() const { return dialled_; }

private:
    bool LoadRasApi();

    std::string entry_;
    k71q::dialup::LinkHandle handle_ = k71q::dialup::kNoLink;
    k71q::dialup::DialUpProvider* provider_ = nullptr;
    std::unique_ptr<k71q::dialup::DialUpProvider> owned_;
    bool dialled_ = false;
};

}  // namespace zt::bck
