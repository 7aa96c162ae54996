// The host object that receives every complete response and unsolicited
// report. The text is valid only during the call; the router copies what it
// keeps. It is called on the transport's reader thread.
#ifndef KOVRA_LOGIC_ROUTER_H
#define KOVRA_LOGIC_ROUTER_H

namespace kovra {

class LogicRouter {
 public:
  virtual ~LogicRouter() = default;
  virtual void Receive(const char* text) = 0;
};

}  // namespace kovra

#endif
