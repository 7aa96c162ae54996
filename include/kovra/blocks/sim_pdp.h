/* Blocks of the sim_pdp commands (see kovra/at_blocks.h for the conventions).
 *
 * One-integer blocks (+YVPIN set, +CGATT, +IPR, +CFUN, %IPV6CFG and the +IPR
 * and +CFUN reads) use AtIntBlock; two-integer blocks (+YPDPACT set and
 * report, +YVPIN read) use AtTwoIntBlock. */
#ifndef KOVRA_BLOCKS_SIM_PDP_H
#define KOVRA_BLOCKS_SIM_PDP_H

#include "kovra/at_blocks.h"

#ifdef __cplusplus
extern "C" {
#endif

/* +CPIN set: a PIN, or a PUK followed by the new PIN. newpin is empty for
 * plain PIN entry. */
typedef struct AtCpinParams {
  char pin[10];
  char newpin[10];
} AtCpinParams;
KOVRA_BLOCK_SIZE(AtCpinParams, 20);

/* +CPIN read: the modem's state text as it arrived (READY, SIM PIN, ...). */
typedef struct AtCpinResult {
  char state[20];
} AtCpinResult;
KOVRA_BLOCK_SIZE(AtCpinResult, 20);

/* +CPWD set. */
typedef struct AtCpwdParams {
  char facility[10];
  char oldpassword[10];
  char newpassword[10];
} AtCpwdParams;
KOVRA_BLOCK_SIZE(AtCpwdParams, 30);

/* +YPSWD set and read. The read fills all 10 bytes, without a NUL, for a
 * password of 10 characters. */
typedef struct AtYpswdBlock {
  char password[10];
} AtYpswdBlock;
KOVRA_BLOCK_SIZE(AtYpswdBlock, 10);

/* +CGDCONT set. The trailing bytes belong to the host; the line does not
 * carry them. */
typedef struct AtCgdcontParams {
  int32_t cid;
  char pdpType[10];
  char apn[101];
  char pdpAddress[65];
  int32_t dataCompression;
  int32_t headerCompression;
  uint8_t unused[200];
} AtCgdcontParams;
KOVRA_BLOCK_SIZE(AtCgdcontParams, 388);

/* +YCAPN set and read: two values, passed through as they stand. */
typedef struct AtYcapnBlock {
  char first[128];
  char second[128];
} AtYcapnBlock;
KOVRA_BLOCK_SIZE(AtYcapnBlock, 256);

/* +YPDPCFG set. */
typedef struct AtYpdpcfgParams {
  int32_t cid;
  char pdpType[10];
  char apn[102];
  int32_t authType;
  char user[128];
  char password[128];
} AtYpdpcfgParams;
KOVRA_BLOCK_SIZE(AtYpdpcfgParams, 376);

#ifdef __cplusplus
}
#endif

#endif
