/* Blocks of the general commands (see kovra/at_blocks.h for the conventions).
 * The three mode-preference commands, +YQUERYCARD and ^HDRCSQ carry one
 * integer and use AtIntBlock. */
#ifndef KOVRA_BLOCKS_GENERAL_H
#define KOVRA_BLOCKS_GENERAL_H

#include "kovra/at_blocks.h"

#ifdef __cplusplus
extern "C" {
#endif

/* +CSCS set: the character set name. */
typedef struct AtCscsParams {
  char charset[32];
} AtCscsParams;
KOVRA_BLOCK_SIZE(AtCscsParams, 32);

/* ^CPIN set: the PIN (or PUK) and, for a change or an unblock, the new PIN. */
typedef struct AtCpinrParams {
  char pin[10];
  char newpin[10];
} AtCpinrParams;
KOVRA_BLOCK_SIZE(AtCpinrParams, 20);

/* ^CPIN read: the PIN state text and the retry counters. */
typedef struct AtCpinrResult {
  char code[36];
  int32_t retries;
  int32_t pukRetries;
  int32_t pinRetries;
} AtCpinrResult;
KOVRA_BLOCK_SIZE(AtCpinrResult, 48);

/* ^SYSINFO: the first five integers of the answer, in its order. */
typedef struct AtSysinfoResult {
  int32_t values[5];
} AtSysinfoResult;
KOVRA_BLOCK_SIZE(AtSysinfoResult, 20);

#ifdef __cplusplus
}
#endif

#endif
