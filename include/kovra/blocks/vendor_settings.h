/* Blocks of the vendor_settings commands (see kovra/at_blocks.h for the conventions).
 *
 * The engine passes the settings values through; their meaning belongs to the
 * host. Most set requests carry one integer and most reads return one
 * (AtIntBlock); %UARFCN sends and +YCSPOWER returns two (AtTwoIntBlock). */
#ifndef KOVRA_BLOCKS_VENDOR_SETTINGS_H
#define KOVRA_BLOCKS_VENDOR_SETTINGS_H

#include "kovra/at_blocks.h"

#ifdef __cplusplus
extern "C" {
#endif

/* +YSCA set. */
typedef struct AtYscaParams {
  char text[32];
} AtYscaParams;
KOVRA_BLOCK_SIZE(AtYscaParams, 32);

/* +YCDRUN set: only the integer behind the first 12 bytes is sent. */
typedef struct AtYcdrunParams {
  uint8_t unused[12];
  int32_t value;
} AtYcdrunParams;
KOVRA_BLOCK_SIZE(AtYcdrunParams, 16);

/* %IPBM set. */
typedef struct AtIpbmParams {
  char text[20];
  int32_t value;
} AtIpbmParams;
KOVRA_BLOCK_SIZE(AtIpbmParams, 24);

/* +YDLS set. */
typedef struct AtYdlsParams {
  int32_t value;
  char text[8];
} AtYdlsParams;
KOVRA_BLOCK_SIZE(AtYdlsParams, 12);

/* +YDLL set: at most 3 characters. */
typedef struct AtYdllParams {
  char text[4];
} AtYdllParams;
KOVRA_BLOCK_SIZE(AtYdllParams, 4);

/* +YDLWD set: two texts of at most 4 characters. */
typedef struct AtYdlwdParams {
  char text1[5];
  char text2[5];
} AtYdlwdParams;
KOVRA_BLOCK_SIZE(AtYdlwdParams, 10);

/* One device text: the +YPCB and +YSWV reads. */
typedef struct AtDeviceTextResult {
  char text[68];
} AtDeviceTextResult;
KOVRA_BLOCK_SIZE(AtDeviceTextResult, 68);

/* +YSCA read. */
typedef struct AtYscaResult {
  char text[36];
} AtYscaResult;
KOVRA_BLOCK_SIZE(AtYscaResult, 36);

/* +YSDP read: the low byte of the value. */
typedef struct AtYsdpResult {
  uint8_t value;
} AtYsdpResult;
KOVRA_BLOCK_SIZE(AtYsdpResult, 1);

/* +YCDRUN answer: one digit, the other 12 bytes zero. */
typedef struct AtYcdrunResult {
  int32_t value;
  uint8_t unused[12];
} AtYcdrunResult;
KOVRA_BLOCK_SIZE(AtYcdrunResult, 16);

/* %IPBM read: the answer's text; dataLen is its length. */
typedef struct AtIpbmResult {
  char text[200];
} AtIpbmResult;
KOVRA_BLOCK_SIZE(AtIpbmResult, 200);

/* +YVN answer. */
typedef struct AtYvnResult {
  char text1[68];
  char text2[68];
  char text3[68];
} AtYvnResult;
KOVRA_BLOCK_SIZE(AtYvnResult, 204);

/* +YMSN read. */
typedef struct AtYmsnResult {
  char text[40];
} AtYmsnResult;
KOVRA_BLOCK_SIZE(AtYmsnResult, 40);

#ifdef __cplusplus
}
#endif

#endif
