/* Blocks of the phonebook commands (see kovra/at_blocks.h for the conventions). */
#ifndef KOVRA_BLOCKS_PHONEBOOK_H
#define KOVRA_BLOCKS_PHONEBOOK_H

#include "kovra/at_blocks.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { AT_PHONEBOOK_LIST_ENTRIES = 300 };

/* +CPBS: the storage to select ("SM", "ME", ...), at most 19 characters. */
typedef struct AtCpbsParams {
  char storage[20];
} AtCpbsParams;
KOVRA_BLOCK_SIZE(AtCpbsParams, 20);

/* +CPBR and +YCPBR take an AtTwoIntBlock: first = index1, second = index2
 * (index2 0 reads the one entry at index1). */

/* +CPBF: the text to look for, at most 49 characters. */
typedef struct AtCpbfParams {
  char findtext[50];
} AtCpbfParams;
KOVRA_BLOCK_SIZE(AtCpbfParams, 50);

/* The full write record: the Icera form of +CPBW and +YCPBW. An index of 0
 * lets the modem pick the location; a type of 0 means "not given". The Icera
 * form sends number2 as its one additional number and ignores number3; adtype
 * is the type of that additional number and is used by the Icera form only. */
typedef struct AtPhonebookWriteParams {
  int32_t index;
  char number[84];
  int32_t type;
  int32_t adtype;
  char text[120];
  char number2[81];
  char number3[81];
  char email[162];
} AtPhonebookWriteParams;
KOVRA_BLOCK_SIZE(AtPhonebookWriteParams, 540);

/* The short entry: the write record of the other chipsets' +CPBW, and the
 * entries that their +CPBR and every +CPBF listing return. */
typedef struct AtPhonebookShortEntry {
  int32_t index;
  char number[84];
  int32_t type;
  char text[120];
} AtPhonebookShortEntry;
KOVRA_BLOCK_SIZE(AtPhonebookShortEntry, 212);

/* One entry of a +YCPBR listing or of the Icera form of +CPBR. */
typedef struct AtPhonebookEntry {
  int32_t index;
  char number[81];
  char text[120];
  char number2[81];
  char number3[81];
  char email[165];
} AtPhonebookEntry;
KOVRA_BLOCK_SIZE(AtPhonebookEntry, 532);

/* A listing; dataLen is always the full block, whatever the count. */
typedef struct AtPhonebookListResult {
  int32_t count;
  AtPhonebookEntry entries[AT_PHONEBOOK_LIST_ENTRIES];
} AtPhonebookListResult;
KOVRA_BLOCK_SIZE(AtPhonebookListResult, 159604);

typedef struct AtPhonebookShortListResult {
  int32_t count;
  AtPhonebookShortEntry entries[AT_PHONEBOOK_LIST_ENTRIES];
} AtPhonebookShortListResult;
KOVRA_BLOCK_SIZE(AtPhonebookShortListResult, 63604);

/* The answer to the test form of +YCPBR and of the Icera form of +CPBR: the
 * index range and the longest texts each field takes. */
typedef struct AtPhonebookRangeResult {
  int32_t first;
  int32_t last;
  int32_t numberLen;
  int32_t textLen;
  int32_t number2Len;
  int32_t number3Len;
  int32_t emailLen;
} AtPhonebookRangeResult;
KOVRA_BLOCK_SIZE(AtPhonebookRangeResult, 28);

/* The answer to the test form of the other chipsets' +CPBR and of %IPBANR. */
typedef struct AtPhonebookShortRangeResult {
  int32_t first;
  int32_t last;
  int32_t numberLen;
  int32_t textLen;
} AtPhonebookShortRangeResult;
KOVRA_BLOCK_SIZE(AtPhonebookShortRangeResult, 16);

#ifdef __cplusplus
}
#endif

#endif
