// The routers' virtual functions live here, out of line, so that their
// vtables and type information are made once, in the library, whatever the
// build (an interface's layout then never depends on who included it).
#include "kovra/logic_router.h"

namespace kovra {

LogicRouter::~LogicRouter() = default;

void CallbackLogicRouter::Receive(const char* text) {
  if (receive_ != nullptr) receive_(context_, text);
}

}  // namespace kovra
