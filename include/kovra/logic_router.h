// The host object that receives every complete response and unsolicited
// report. The text is valid only during the call; the router copies what it
// keeps. It is called on the transport's reader thread.
#ifndef KOVRA_LOGIC_ROUTER_H
#define KOVRA_LOGIC_ROUTER_H

#include "kovra/export.h"

#ifdef __cplusplus
extern "C" {
#endif

// The same for hosts written in C: a function and the context it is given.
typedef void (*KovraReceiveFn)(void* context, const char* text);
// Registers it as the shared SerialManager's LogicRouter (null unregisters).
KOVRA_API void KovraRegisterReceiveCallback(KovraReceiveFn receive, void* context);

#ifdef __cplusplus
}

namespace kovra {

class KOVRA_API LogicRouter {
 public:
  virtual ~LogicRouter();
  virtual void Receive(const char* text) = 0;
};

// A LogicRouter that calls a C function.
class KOVRA_API CallbackLogicRouter : public LogicRouter {
 public:
  CallbackLogicRouter(KovraReceiveFn receive, void* context) : receive_(receive), context_(context) {}
  void Receive(const char* text) override;

 private:
  KovraReceiveFn receive_;
  void* context_;
};

}  // namespace kovra
#endif

#endif
