// Opening and configuring a modem port: the sequence both transports run,
// SerialManager by a path it is given and SerialPort by its port type.
#ifndef KOVRA_TRANSPORT_LINE_SETUP_H
#define KOVRA_TRANSPORT_LINE_SETUP_H

#include <termios.h>

#include <string>

namespace kovra {

// Opens path for reading and writing, non-blocking and never as the
// controlling terminal. The descriptor, or -1 after the message naming name.
int openLine(const char* path, const char* name);

// Configures an open descriptor: exclusive use, blocking, raw at 115200 bit/s
// with RTS/CTS flow control, DTR pulsed, modem lines set, low latency. The
// attributes found are saved in *saved. False after a message naming name
// when a step that the port cannot work without failed; the caller closes.
bool configureLine(int fd, termios* saved, const char* name);

// The system's text for an errno, safe on any thread.
std::string errorText(int error);

}  // namespace kovra

#endif
