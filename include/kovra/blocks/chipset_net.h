/* Blocks of the chipset_net commands (see kovra/at_blocks.h for the conventions). */
#ifndef KOVRA_BLOCKS_CHIPSET_NET_H
#define KOVRA_BLOCKS_CHIPSET_NET_H

#include "kovra/at_blocks.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
