/* Parameter blocks (AtRequest.params) and result blocks (AtResult.data) of
 * every command, as named structs with their exact sizes. Integers are
 * 32-bit signed in host byte order; texts are fixed-size character arrays,
 * NUL-terminated where they leave room for it. */
#ifndef KOVRA_AT_BLOCKS_H
#define KOVRA_AT_BLOCKS_H

#include <stdint.h>

#ifdef __cplusplus
#define KOVRA_BLOCK_SIZE(type, size) static_assert(sizeof(type) == (size), #type " size")
#else
#define KOVRA_BLOCK_SIZE(type, size) _Static_assert(sizeof(type) == (size), #type " size")
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The most common shape of all: one integer, sent with a set request or
 * read back from the answer to a read request. */
typedef struct AtIntBlock {
  int32_t value;
} AtIntBlock;
KOVRA_BLOCK_SIZE(AtIntBlock, 4);

/* Two integers, in the order of the command line or the answer. */
typedef struct AtTwoIntBlock {
  int32_t first;
  int32_t second;
} AtTwoIntBlock;
KOVRA_BLOCK_SIZE(AtTwoIntBlock, 8);

/* Three integers, in the order of the command line or the answer. */
typedef struct AtThreeIntBlock {
  int32_t first;
  int32_t second;
  int32_t third;
} AtThreeIntBlock;
KOVRA_BLOCK_SIZE(AtThreeIntBlock, 12);

/* Four integers, in the order of the command line or the answer. */
typedef struct AtFourIntBlock {
  int32_t first;
  int32_t second;
  int32_t third;
  int32_t fourth;
} AtFourIntBlock;
KOVRA_BLOCK_SIZE(AtFourIntBlock, 16);

#ifdef __cplusplus
}
#endif

#include "kovra/blocks/general.h"
#include "kovra/blocks/call.h"
#include "kovra/blocks/info.h"
#include "kovra/blocks/sms.h"
#include "kovra/blocks/phonebook.h"
#include "kovra/blocks/sim_pdp.h"
#include "kovra/blocks/vendor_status.h"
#include "kovra/blocks/toolkit.h"
#include "kovra/blocks/chipset_net.h"
#include "kovra/blocks/wlan.h"
#include "kovra/blocks/vendor_settings.h"

#endif
