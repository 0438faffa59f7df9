#pragma once
// Card, port and shelf templates: the runs that CPort, CCard and CShelf
// start from their CreateTemplate and RestoreTemplate, on the request thread.
#include <string>

namespace k71q::node {

class CCard;
class CPort;
class CShelf;

bool CreatePortTemplate(CPort& port, const std::string& path);
bool RestorePortTemplate(CPort& port, const std::string& path);
bool CreateCardTemplate(CCard& card, const std::string& path);
bool RestoreCardTemplate(CCard& card, const std::string& path);
bool CreateShelfTemplate(CShelf& shelf, const std::string& path);
bool RestoreShelfTemplate(CShelf& shelf, const std::string& path);

}  // namespace k71q::node
