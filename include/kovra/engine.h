/* The AT command engine: request and result records, the command table,
 * command-line generation, receive framing, response dispatch, the
 * parameter tokenisers and the diagnostic framing. Plain C linkage and
 * fixed layouts, so that hosts written in C can use it as well. */
#ifndef KOVRA_ENGINE_H
#define KOVRA_ENGINE_H

#include "kovra/export.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  AT_CMD_TABLE_SIZE = 207,
  AT_CMD_NAME_SIZE = 22,
  AT_PARAMS_SIZE = 4096,          /* AtRequest.params */
  AT_DATA_SIZE = 204800,          /* AtResult.data */
  AT_RES_NAME_SIZE = 20,          /* ParsedResponse.name */
  AT_RES_PARAS_SIZE = 204800,     /* ParsedResponse.strResParas */
  AT_LINE_SIZE = 4122,            /* the line buffer of Bk_Generate_At_Cmd_Line */
  AT_LINE_PARAM_OFFSET = 26,      /* where a make function writes */
  AT_LINE_PARAM_SIZE = 4096,
  AT_SECOND_SEND_SIZE = 512,      /* output of BK_AT_SetSecondSend_Content */
  AT_RECV_BUFFER_SIZE = 81920,    /* a receive buffer, NUL included */
  AT_LIST_ENTRIES = 300,
  AT_LIST_ENTRY_SIZE = 2048,
  AT_TOKEN_LIMIT = 2047,          /* longest text the tokenisers convert */
  AT_START_QUEUE_SIZE = 16
};

/* Command types of AtRequest.cmdType. */
enum { AT_CMD_ACTION = 1, AT_CMD_SET = 2, AT_CMD_READ = 3, AT_CMD_TEST = 4 };

typedef struct AtRequest {
  uint32_t source;
  uint8_t hostHeader[8]; /* the host's own; the engine never reads it */
  uint8_t tag;
  uint16_t cmdId;
  uint8_t cmdType;
  uint16_t paramLen;
  uint8_t params[AT_PARAMS_SIZE];
} AtRequest;

typedef struct AtResult {
  uint32_t source;
  uint8_t tag;
  uint16_t cmdId;
  uint8_t cmdType;
  uint8_t resultClass;
  uint32_t dataLen;
  uint8_t data[AT_DATA_SIZE];
  uint8_t hostByte; /* the host's own; the engine never touches it */
  uint8_t stkKind;
} AtResult;

typedef struct ParsedResponse {
  uint8_t resultClass;
  char name[AT_RES_NAME_SIZE];
  char strResParas[AT_RES_PARAS_SIZE];
} ParsedResponse;

typedef int (*AtMakeFn)(char* line, const AtRequest* request);
typedef int (*AtParseFn)(AtResult* result, ParsedResponse* pResLine);

typedef struct AtCmdEntry {
  uint16_t id;
  char name[AT_CMD_NAME_SIZE];
  AtMakeFn make;   /* null for a report the host never sends */
  AtParseFn parse; /* never null */
} AtCmdEntry;

/* The area in which Bk_Generate_At_Cmd_Line assembles a line. */
typedef struct AtLineScratch {
  char prefix[3];
  char name[20];
  char suffix[3];
  char paras[AT_LINE_PARAM_SIZE];
} AtLineScratch;

/* A joined list response split into entries (PreProc_At_Res_ParaList). */
typedef struct AtEntryList {
  int32_t count;
  char entries[AT_LIST_ENTRIES][AT_LIST_ENTRY_SIZE];
} AtEntryList;

/* Result classes of ParsedResponse.resultClass and AtResult.resultClass. */
enum {
  AT_CLASS_NONE = 0,
  AT_CLASS_OK = 1,
  AT_CLASS_ERROR = 2,
  AT_CLASS_CMS_ERROR = 3,
  AT_CLASS_CME_ERROR = 4,
  AT_CLASS_BUSY = 6,
  AT_CLASS_CONNECT = 7,
  AT_CLASS_NO_ANSWER = 8,
  AT_CLASS_NO_CARRIER = 9,
  AT_CLASS_NO_DIALTONE = 10,
  AT_CLASS_NOT_SUPPORTED = 11,
  AT_CLASS_CALL_ESTABLISHED = 12
};

/* Marks written by the tokenisers; none of them occurs in AT text. */
enum { AT_MARK_BLANK = 0xFE, AT_MARK_TAB = 0xFC, AT_MARK_EMPTY = 0xFD };

KOVRA_API extern const AtCmdEntry AtCmdTable[AT_CMD_TABLE_SIZE];

/* Table lookups and start-up. */
KOVRA_API int Find_Cmd_By_ID(uint32_t* index, uint16_t id);
KOVRA_API int Find_Cmd_By_Name(uint32_t* index, const char* name);
KOVRA_API int initCommonModule(void);

/* Command-line generation and the send-side helpers. */
KOVRA_API int Bk_Generate_At_Cmd_Line(char* line, const AtRequest* request);
KOVRA_API int BK_AT_GetCurrentStatus(int processStatus, int cmdId);
KOVRA_API int BK_AT_SetSecondSend_Content(char* out, const AtRequest* request);
KOVRA_API int BK_SPECIAL_SYN_CMD_FILTER(const AtRequest* request);
KOVRA_API double BK_AT_GetOverTimer_Interval(int cmdId);
KOVRA_API void PreProc_At_Add_Queue(uint32_t list[AT_START_QUEUE_SIZE], uint32_t* count);

/* Receive framing. */
KOVRA_API int Bk_PreProcess_SIO_Rdata(char* buffer, uint32_t* endFlag, const char* chunk);
KOVRA_API char* Find_At_Res_End_Flg(const char* text);

/* Response dispatch. */
KOVRA_API int Bk_Parse_At_Res_Message(AtResult* result, uint32_t* matched, const char* text,
                                      const AtRequest* request);
KOVRA_API int Bk_PreParse_At_Res_Message(ParsedResponse* response, const char* text);
KOVRA_API int process_res_with_param(ParsedResponse* response, const char* line, const char* separator);
KOVRA_API int process_res_with_no_params(ParsedResponse* response, const char* line, const char* rest);
KOVRA_API char* Find_Sub_Str(const char* text, const char* needle);

/* Parameter-line helpers; all of them work in place and report nothing. */
KOVRA_API void PreProc_At_Res_ParaLine(char* text);
KOVRA_API void PreProc_AT_Res_ParaLineWLAN(char* text);
KOVRA_API void PreProc_At_Res_ParaLineEx(char* text);
KOVRA_API void PreProc_At_Res_ParaList(AtEntryList* list, const char* text);
KOVRA_API void Restore_At_String_Para(char* field);
KOVRA_API void FilterInvalidIceraCharacters(char* text);
/* Splits text at separator into trimmed, non-empty pieces. Each slot points
 * to a variable holding the address of a destination area of areaSize bytes;
 * at most slotCount pieces are copied, each cut to areaSize - 1 characters.
 * Returns the number of pieces copied. */
KOVRA_API int parseSupportedListToStrings(const char* text, size_t textLength, const char* separator,
                                          size_t separatorLength, char** const slots[], size_t slotCount,
                                          size_t areaSize);

/* Diagnostic channel framing. */
KOVRA_API void Hex2char(const uint8_t* in, char* out, int count);
KOVRA_API char* Find_Diag_Res_End_Flg(const char* text);
KOVRA_API int Bk_PreProess_SIO_Rdata_Diag(char* buffer, const uint8_t* chunk, uint32_t length);

#ifdef __cplusplus
}
#endif

#include "kovra/at_commands.h"

#endif
