/* Blocks of the info commands (see kovra/at_blocks.h for the conventions).
 * +CSQ, +YCRSSI and +YLOCK answer two integers and use AtTwoIntBlock. */
#ifndef KOVRA_BLOCKS_INFO_H
#define KOVRA_BLOCKS_INFO_H

#include "kovra/at_blocks.h"

#ifdef __cplusplus
extern "C" {
#endif

/* +GMR: three revision texts, in the order of the answer. */
typedef struct AtGmrResult {
  char texts[3][68];
} AtGmrResult;
KOVRA_BLOCK_SIZE(AtGmrResult, 204);

/* +CGSN: the serial number. */
typedef struct AtCgsnResult {
  char serial[36];
} AtCgsnResult;
KOVRA_BLOCK_SIZE(AtCgsnResult, 36);

/* An integer and a text: the +YOPERTE parameters, its answer and the
 * +YOPERTER report. */
typedef struct AtYoperteBlock {
  int32_t value;
  char text[32];
} AtYoperteBlock;
KOVRA_BLOCK_SIZE(AtYoperteBlock, 36);

/* One short text: the +CGMM model and the +YTIME time. */
typedef struct AtShortTextResult {
  char text[32];
} AtShortTextResult;
KOVRA_BLOCK_SIZE(AtShortTextResult, 32);

/* +CNUM: name and number of the first own number. */
typedef struct AtCnumResult {
  char alpha[100];
  char number[48];
} AtCnumResult;
KOVRA_BLOCK_SIZE(AtCnumResult, 148);

/* I1: the identification text. */
typedef struct AtI1Result {
  char text[128];
} AtI1Result;
KOVRA_BLOCK_SIZE(AtI1Result, 128);

/* +CGMI: the manufacturer. */
typedef struct AtCgmiResult {
  char text[68];
} AtCgmiResult;
KOVRA_BLOCK_SIZE(AtCgmiResult, 68);

/* %IPDPADDR read: the leading integer, then up to sixteen address texts
 * (eight when the answer holds no IPv6 address). */
typedef struct AtIpdpaddrResult {
  int32_t value;
  char addresses[16][64];
} AtIpdpaddrResult;
KOVRA_BLOCK_SIZE(AtIpdpaddrResult, 1028);

/* %IGPS_START and %IGPS_POSITION_REQ set: an integer and a signed byte.
 * The host may pass only the first five bytes (paramLen is not checked);
 * the padding is never read. */
typedef struct AtIgpsParams {
  int32_t value;
  int8_t option;
  uint8_t padding[3];
} AtIgpsParams;
KOVRA_BLOCK_SIZE(AtIgpsParams, 8);

/* %IGPS_POSITION_IND: the integer and three texts of the first group, then
 * the three texts of the second. */
typedef struct AtGpsPositionResult {
  int32_t value;
  char texts[6][20];
} AtGpsPositionResult;
KOVRA_BLOCK_SIZE(AtGpsPositionResult, 124);

#ifdef __cplusplus
}
#endif

#endif
