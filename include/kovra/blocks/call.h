/* Blocks of the call commands (see kovra/at_blocks.h for the conventions).
 * The <class> field of the call waiting and forwarding commands is named
 * cls, since class is a keyword in C++. */
#ifndef KOVRA_BLOCKS_CALL_H
#define KOVRA_BLOCKS_CALL_H

#include "kovra/at_blocks.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { AT_CALL_LIST_ENTRIES = 8, AT_CALL_WAITING_ENTRIES = 20, AT_FORWARDING_ENTRIES = 20 };

/* L, CRC, +CMUT, +CLIP, +CLVL, +CMVL and +CHLD take an AtIntBlock: the level,
 * the mode or the hold action. */

/* D: the dial string, at most 35 characters; the line adds the ";" that
 * makes it a voice call. */
typedef struct AtDialParams {
  char number[36];
} AtDialParams;
KOVRA_BLOCK_SIZE(AtDialParams, 36);

/* +VTS: the one tone character. */
typedef struct AtVtsParams {
  char tone;
} AtVtsParams;
KOVRA_BLOCK_SIZE(AtVtsParams, 1);

/* +CCFC: reason, mode, number, type and class go on the line; the last 40
 * bytes are the host's own and are never read. */
typedef struct AtCcfcParams {
  int32_t reason;
  int32_t mode;
  char number[32];
  int32_t type;
  int32_t cls;
  uint8_t reserved[40];
} AtCcfcParams;
KOVRA_BLOCK_SIZE(AtCcfcParams, 88);

/* +CCWA: result code presentation, mode and class. */
typedef struct AtCcwaParams {
  int32_t n;
  int32_t mode;
  int32_t cls;
} AtCcwaParams;
KOVRA_BLOCK_SIZE(AtCcwaParams, 12);

/* +CUSD: the complete parameter text, sent as it stands, whatever paramLen
 * says; at most 4095 characters reach the line. */
typedef struct AtCusdParams {
  char text[4096];
} AtCusdParams;
KOVRA_BLOCK_SIZE(AtCusdParams, 4096);

/* The +CUSD answer is no block: AtResult.data holds its parameter text and
 * the NUL. +CLVL and +CMVL read answers are an AtIntBlock. */

/* The caller identity of a +CLIP report. */
typedef struct AtClipResult {
  char number[36];
  int32_t type;
  char subaddress[36];
  int32_t subaddressType;
  char alpha[36];
} AtClipResult;
KOVRA_BLOCK_SIZE(AtClipResult, 116);

/* One call of a +CLCC listing. */
typedef struct AtCallEntry {
  int32_t id;
  int32_t direction;
  int32_t state;
  int32_t mode;
  int32_t multiparty;
  char number[32];
  int32_t type;
  char alpha[16];
  int32_t priority;
} AtCallEntry;
KOVRA_BLOCK_SIZE(AtCallEntry, 76);

/* +CLCC: the current calls, count 0 to 8. */
typedef struct AtClccResult {
  int32_t count;
  AtCallEntry entries[AT_CALL_LIST_ENTRIES];
} AtClccResult;
KOVRA_BLOCK_SIZE(AtClccResult, 612);

/* The waiting caller of a +CCWA report. */
typedef struct AtCcwaReportResult {
  char number[36];
  int32_t type;
  int32_t cls;
} AtCcwaReportResult;
KOVRA_BLOCK_SIZE(AtCcwaReportResult, 44);

/* One line of a +CCWA query answer: whether waiting is on for the class. */
typedef struct AtCallWaitingEntry {
  int32_t status;
  int32_t cls;
} AtCallWaitingEntry;
KOVRA_BLOCK_SIZE(AtCallWaitingEntry, 8);

/* +CCWA query answer, count 0 to 20. */
typedef struct AtCcwaListResult {
  int32_t count;
  AtCallWaitingEntry entries[AT_CALL_WAITING_ENTRIES];
} AtCcwaListResult;
KOVRA_BLOCK_SIZE(AtCcwaListResult, 164);

/* One line of a +CCFC query answer. */
typedef struct AtForwardingEntry {
  int32_t status;
  int32_t cls;
  char number[32];
  int32_t type;
  char subaddress[32];
  int32_t subaddressType;
  int32_t time;
} AtForwardingEntry;
KOVRA_BLOCK_SIZE(AtForwardingEntry, 84);

/* +CCFC query answer, count 0 to 20. */
typedef struct AtCcfcListResult {
  int32_t count;
  AtForwardingEntry entries[AT_FORWARDING_ENTRIES];
} AtCcfcListResult;
KOVRA_BLOCK_SIZE(AtCcfcListResult, 1684);

#ifdef __cplusplus
}
#endif

#endif
