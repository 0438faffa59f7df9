#include "backup/RasLink.h"

namespace zt::bck {

using namespace k71q::dialup;

TRasLink::TRasLink(const std::string& entry, DialUpProvider* provider) : entry_(entry), provider_(provider) {}

TRasLink::~TRasLink() { Unload(); }

bool TRasLink::LoadRasApi() {
    if (provider_ == nullptr) {
        owned_ = MakeDefaultProvider();
        provider_ = owned_.get();
    }
    return provider_ != nullptr && provider_->IsAvailable();
}

LinkHandle TRasLink::FindConnection(const std::string& name) {
    if (!LoadRasApi()) return kNoLink;
    auto links = provider_->EnumerateLinks();
    if (!links) return kNoLink;
    // Room for five records, as the link table of the dial-up service had.
    const size_t count = links->size() < 5 ? links->size() : 5;
    for (size_t i = 0; i < count; ++i)
        if ((*links)[i].entry == name) return (*links)[i].handle;
    return kNoLink;
}

bool TRasLink::IsConnected() {
    if (handle_ != kNoLink) return true;
    handle_ = FindConnection(entry_);
    return handle_ != kNoLink;
}

void TRasLink::Connect() {
    if (!LoadRasApi()) return;
    if (!IsConnected()) {
        const LinkHandle h = provider_->Dial(entry_);
        if (h != kNoLink) {
            handle_ = h;
            dialled_ = true;
        }
    }
    IsConnected();
}

std::string TRasLink::GetServerAddress() {
    if (handle_ == kNoLink || !LoadRasApi()) return {};
    return provider_->GetServerAddress(handle_);
}

void TRasLink::HangUp() {
    if (provider_ != nullptr && dialled_ && handle_ != kNoLink) provider_->HangUp(handle_);
}

void TRasLink::Unload() {
    HangUp();
    handle_ = kNoLink;
    dialled_ = false;
    owned_.reset();
    provider_ = nullptr;
}

}  // namespace zt::bck
