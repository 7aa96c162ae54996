/* Blocks of the chipset_net commands (see kovra/at_blocks.h for the conventions).
 *
 * One-integer blocks (+CREG, +CGREG, %NWSTATE, *TPPPCONFIGAUTH, +CMEE,
 * %IUSSDMODE and %IGSC set; the one-integer answers) use AtIntBlock;
 * two-integer blocks (%IPSYS and %ICSCALL set; the %IPSYS, +CGREG and
 * %IHPLMN reads) use AtTwoIntBlock. Texts scanned with a width equal to
 * their field size fill the field without a NUL. */
#ifndef KOVRA_BLOCKS_CHIPSET_NET_H
#define KOVRA_BLOCKS_CHIPSET_NET_H

#include "kovra/at_blocks.h"

#ifdef __cplusplus
extern "C" {
#endif

/* %IPDPACT set (c is not sent) and the %IPDPACT report, in report order. */
typedef struct AtIpdpactBlock {
  int32_t a;
  int32_t b;
  int32_t c;
} AtIpdpactBlock;
KOVRA_BLOCK_SIZE(AtIpdpactBlock, 12);

/* %IPDPCFG set: the call's authentication. */
typedef struct AtIpdpcfgParams {
  int32_t a;
  int32_t b;
  int32_t c;
  char user[101];
  char password[103];
} AtIpdpcfgParams;
KOVRA_BLOCK_SIZE(AtIpdpcfgParams, 216);

/* %ILOCKNUM set. */
typedef struct AtIlocknumParams {
  char text[12];
  int32_t value;
} AtIlocknumParams;
KOVRA_BLOCK_SIZE(AtIlocknumParams, 16);

/* A text and a number: *TUNSOL set and the *TSPN read. */
typedef struct AtLongTextIntBlock {
  char text[128];
  int32_t value;
} AtLongTextIntBlock;
KOVRA_BLOCK_SIZE(AtLongTextIntBlock, 132);

/* +CREG read. */
typedef struct AtCregResult {
  int32_t n;
  int32_t stat;
  char lac[10];
  char ci[10];
  int32_t act;
} AtCregResult;
KOVRA_BLOCK_SIZE(AtCregResult, 32);

/* %NWSTATE action. */
typedef struct AtNwstateResult {
  float value;
  char text1[36];
  char text2[68];
  char text3[32];
  int32_t value2;
} AtNwstateResult;
KOVRA_BLOCK_SIZE(AtNwstateResult, 144);

/* %ICSQ read; the values are in dBm. */
enum { AT_ICSQ_NONE = 0, AT_ICSQ_2G = 1, AT_ICSQ_3G = 2 };
typedef struct AtIcsqResult {
  int32_t kind; /* AT_ICSQ_2G: rssi is set; AT_ICSQ_3G: rscp and ecn0 are set */
  int32_t rssi;
  int32_t rscp;
  int32_t ecn0;
} AtIcsqResult;
KOVRA_BLOCK_SIZE(AtIcsqResult, 16);

/* %PINNUM read: four counters in answer order. */
typedef struct AtPinnumResult {
  int32_t first;
  int32_t second;
  int32_t third;
  int32_t fourth;
} AtPinnumResult;
KOVRA_BLOCK_SIZE(AtPinnumResult, 16);

/* %IGSC test: the two numbers of the answer between integers that stay 0. */
typedef struct AtIgscTestResult {
  int32_t unused;
  int32_t first;
  int32_t second;
  int32_t reserved[8];
} AtIgscTestResult;
KOVRA_BLOCK_SIZE(AtIgscTestResult, 44);

/* *TUNSOL test: the answer's first 128 bytes as they arrived. */
typedef struct AtTunsolTestResult {
  char text[128];
} AtTunsolTestResult;
KOVRA_BLOCK_SIZE(AtTunsolTestResult, 128);

#ifdef __cplusplus
}
#endif

#endif
