/* Blocks of the sms commands (see kovra/at_blocks.h for the conventions).
 *
 * PDUs travel as hexadecimal text and are never decoded here. One-integer
 * blocks (+CGSMS, +CSMS, +CMGF, +CSDH, +CMGL, +CMGR parameters; the +CGSMS
 * and +CMGF reads; the +CMGW result) use AtIntBlock. Two-integer blocks use
 * AtTwoIntBlock: +YTAG (first: index, second: status) and +CMGD (first:
 * index; the second is not sent). */
#ifndef KOVRA_BLOCKS_SMS_H
#define KOVRA_BLOCKS_SMS_H

#include "kovra/at_blocks.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  AT_CMGL_MAX_MESSAGES = 300,
  AT_CMGL_ALPHA_CHARS = 32, /* of the 108-byte alpha field */
  AT_CMGL_PDU_CHARS = 354
};

/* +CPMS set parameters: two or three storage names ("SM", "ME", ...);
 * mem3 may be empty. */
typedef struct AtCpmsParams {
  char mem1[10];
  char mem2[10];
  char mem3[10];
} AtCpmsParams;
KOVRA_BLOCK_SIZE(AtCpmsParams, 30);

/* +CSCA set parameters: the service-centre address and its type of
 * address as text ("145"). */
typedef struct AtCscaParams {
  char sca[32];
  char tosca[32];
} AtCscaParams;
KOVRA_BLOCK_SIZE(AtCscaParams, 64);

/* +CMGS parameters: the TPDU length in octets, then the PDU sent after the
 * modem's prompt. */
typedef struct AtCmgsParams {
  int32_t length;
  char pdu[500];
} AtCmgsParams;
KOVRA_BLOCK_SIZE(AtCmgsParams, 504);

/* +CMSS parameters: the index of the stored message; the rest is the host's
 * and not sent. */
typedef struct AtCmssParams {
  int32_t index;
  char unused[64];
} AtCmssParams;
KOVRA_BLOCK_SIZE(AtCmssParams, 68);

/* +CMGW parameters: length and status on the command line, the PDU after
 * the prompt. */
typedef struct AtCmgwParams {
  int32_t length;
  int32_t stat;
  char pdu[500];
} AtCmgwParams;
KOVRA_BLOCK_SIZE(AtCmgwParams, 508);

/* +CSMP set parameters. */
typedef struct AtCsmpParams {
  int32_t fo;
  int32_t vp;
  int32_t pid;
  int32_t dcs;
} AtCsmpParams;
KOVRA_BLOCK_SIZE(AtCsmpParams, 16);

/* +CNMI: the set parameters and the read result. */
typedef struct AtCnmiBlock {
  int32_t mode;
  int32_t mt;
  int32_t bm;
  int32_t ds;
  int32_t bfr;
} AtCnmiBlock;
KOVRA_BLOCK_SIZE(AtCnmiBlock, 20);

/* +CSCB set parameters; the host supplies any quotes inside the texts. */
typedef struct AtCscbParams {
  int32_t mode;
  char mids[20];
  char dcss[12];
} AtCscbParams;
KOVRA_BLOCK_SIZE(AtCscbParams, 36);

/* +CSMS set result. */
typedef struct AtCsmsResult {
  int32_t mt;
  int32_t mo;
  int32_t bm;
} AtCsmsResult;
KOVRA_BLOCK_SIZE(AtCsmsResult, 12);

/* +CPMS set result: used and total of each of the three storages. */
typedef struct AtCpmsSetResult {
  int32_t used1;
  int32_t total1;
  int32_t used2;
  int32_t total2;
  int32_t used3;
  int32_t total3;
} AtCpmsSetResult;
KOVRA_BLOCK_SIZE(AtCpmsSetResult, 24);

/* +CPMS read result. */
typedef struct AtCpmsReadResult {
  char mem1[12];
  int32_t used1;
  int32_t total1;
  char mem2[12];
  int32_t used2;
  int32_t total2;
  char mem3[12];
  int32_t used3;
  int32_t total3;
} AtCpmsReadResult;
KOVRA_BLOCK_SIZE(AtCpmsReadResult, 60);

/* +CSCA read result. */
typedef struct AtCscaResult {
  char sca[36];
  char tosca[36];
} AtCscaResult;
KOVRA_BLOCK_SIZE(AtCscaResult, 72);

/* One message of a +CMGL listing. */
typedef struct AtCmglMessage {
  int32_t index;
  int32_t stat;
  char alpha[108]; /* at most AT_CMGL_ALPHA_CHARS characters */
  int32_t length;
  char pdu[356]; /* at most AT_CMGL_PDU_CHARS characters */
} AtCmglMessage;
KOVRA_BLOCK_SIZE(AtCmglMessage, 476);

/* +CMGL result: always the whole block, whatever the count. */
typedef struct AtCmglResult {
  int32_t count;
  AtCmglMessage messages[AT_CMGL_MAX_MESSAGES];
} AtCmglResult;
KOVRA_BLOCK_SIZE(AtCmglResult, 142804);

/* +CMGR result; stat is 5 when the answer gives none. */
typedef struct AtCmgrResult {
  int32_t stat;
  char alpha[36];
  int32_t length;
  char pdu[704];
} AtCmgrResult;
KOVRA_BLOCK_SIZE(AtCmgrResult, 748);

/* +CMGS and +CMSS result: the message reference and the optional
 * acknowledgement PDU. */
typedef struct AtCmgsResult {
  int32_t mr;
  char ackpdu[504];
} AtCmgsResult;
KOVRA_BLOCK_SIZE(AtCmgsResult, 508);

/* +CMTI and +CDSI reports: where the new message or status report is stored. */
typedef struct AtCmtiResult {
  char mem[12];
  int32_t index;
} AtCmtiResult;
KOVRA_BLOCK_SIZE(AtCmtiResult, 16);

/* +CMT, +CDS and +CBM reports: a PDU delivered as it arrives. */
typedef struct AtPduResult {
  int32_t length;
  char pdu[704];
} AtPduResult;
KOVRA_BLOCK_SIZE(AtPduResult, 708);

/* +CIMI result. */
typedef struct AtCimiResult {
  char imsi[36];
} AtCimiResult;
KOVRA_BLOCK_SIZE(AtCimiResult, 36);

#ifdef __cplusplus
}
#endif

#endif
