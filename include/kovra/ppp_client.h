/* The client of the system's PPP controller: one request and its reply at a
 * time on a local stream socket, in messages whose layout is fixed byte for
 * byte (host byte order). The library dials its data calls through it; hosts
 * may call it directly. */
#ifndef KOVRA_PPP_CLIENT_H
#define KOVRA_PPP_CLIENT_H

#include "kovra/export.h"

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The controller's socket, unless settings module "PPP", key
 * "ControllerSocket" names another. */
#define KOVRA_PPP_CONTROLLER_SOCKET "/var/run/pppconfd"

/* Request codes. */
enum {
  PPP_STATUS = 2,
  PPP_CONNECT = 3,
  PPP_DISCONNECT = 5,
  PPP_GETOPTION = 6,
  PPP_SETOPTION = 7,
  PPP_ENABLE_EVENT = 8,
  PPP_DISABLE_EVENT = 9
};

/* Option codes. Texts travel without a terminating NUL, u32s in host byte
 * order. */
enum {
  PPP_OPT_DEV_NAME = 1,        /* text: the modem port, an absolute path */
  PPP_OPT_CONN_SCRIPT = 3,     /* text: a modem script name ("KVR USB MODEM", "MERO USB MODEM",
                                  "HSPA USB MODEM", "USB MODEM") or a path ending in one */
  PPP_OPT_REMOTEADDR = 5,      /* text: the number to dial: digits, '*', '#', '+' */
  PPP_OPT_AUTH_PROTO = 6,      /* u32: 0 any, 1 PAP only, 2 CHAP only */
  PPP_OPT_AUTH_NAME = 7,       /* text */
  PPP_OPT_AUTH_PASSWD = 8,     /* text, at most 255 bytes; the controller never gives it back */
  PPP_OPT_LCP_MTU = 11,        /* u32: MTU and MRU, 0 for pppd's own */
  PPP_OPT_IPCP_LOCALADDR = 15, /* read only: the link's local address as dotted text, once it is up */
  PPP_OPT_ALERTENABLE = 20     /* u32: 0 none, 0xFFFFFFFF all */
};

/* The 20-byte header of every request and reply. */
struct ppp_msg_hdr {
  uint16_t m_flags;
  uint16_t m_type;
  uint32_t m_result;
  uint32_t m_cookie;
  uint32_t m_link;
  uint32_t m_len;
};

/* The controller's status record, 36 bytes in host byte order. The library
 * hands it over unread; this layout is kovra-pppconfd's. */
enum {
  PPP_PHASE_IDLE = 0,        /* no link, none asked for */
  PPP_PHASE_CONNECTING = 1,  /* pppd started: dialing, negotiating */
  PPP_PHASE_RUNNING = 2,     /* the link is up, with a local address */
  PPP_PHASE_DISCONNECTING = 3
};
enum {
  PPP_CAUSE_NONE = 0,
  PPP_CAUSE_HANGUP = 1,        /* PPP_DISCONNECT asked for it */
  PPP_CAUSE_CONNECT_FAILED = 2, /* the chat script failed: no CONNECT */
  PPP_CAUSE_AUTH_FAILED = 3,
  PPP_CAUSE_PEER_ENDED = 4,    /* the modem or the network ended the link */
  PPP_CAUSE_PPPD_FAILED = 5    /* pppd could not start, or ended for another reason */
};
struct ppp_status {
  uint32_t phase;       /* PPP_PHASE_* */
  uint32_t lastCause;   /* why the link last ended: PPP_CAUSE_* */
  uint32_t connectTime; /* seconds since the epoch when the link came up; 0 while it is not up */
  uint32_t inBytes, outBytes;
  uint32_t inPackets, outPackets;
  uint32_t inErrors, outErrors;
};

/* Both records cross the socket as they are. */
#ifdef __cplusplus
static_assert(sizeof(struct ppp_msg_hdr) == 20, "ppp_msg_hdr is 20 bytes");
static_assert(sizeof(struct ppp_status) == 36, "ppp_status is 36 bytes");
#else
_Static_assert(sizeof(struct ppp_msg_hdr) == 20, "ppp_msg_hdr is 20 bytes");
_Static_assert(sizeof(struct ppp_status) == 36, "ppp_status is 36 bytes");
#endif

KOVRA_API int PPPInit(uint32_t* ref);
KOVRA_API int PPPDispose(uint32_t ref);
KOVRA_API int PPPConnect(uint32_t ref, const char* serviceID);
KOVRA_API int PPPDisconnect(uint32_t ref, const char* serviceID);
KOVRA_API int PPPGetOption(uint32_t ref, const char* serviceID, uint32_t option, void** value, uint32_t* length);
KOVRA_API int PPPSetOption(uint32_t ref, const char* serviceID, uint32_t option, const void* value, uint32_t length);
KOVRA_API int PPPStatus(uint32_t ref, const char* serviceID, struct ppp_status** status);
KOVRA_API int PPPEnableEvents(uint32_t ref, const char* serviceID, uint8_t enable);

/* One request and its reply; the request functions above are made of it. */
KOVRA_API int PPPExec(uint32_t ref, const char* serviceID, uint32_t cmd, const void* data, uint32_t dataLen,
                      void** reply, uint32_t* replyLen);
/* Exactly n bytes, retried on EINTR: n, -1 on error, or fewer at the end of
 * the stream (readn). */
KOVRA_API ssize_t readn(int fd, void* buffer, size_t n);
KOVRA_API ssize_t writen(int fd, const void* buffer, size_t n);

#ifdef __cplusplus
}
#endif

#endif
