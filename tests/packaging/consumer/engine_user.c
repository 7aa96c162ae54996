/* The engine from C: the +CSQ line, and the modem's answer read back into
 * the command's result block. Prints what it read; exit status 0 when the
 * line and the values are the right ones. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kovra/at_blocks.h"
#include "kovra/engine.h"

int main(void) {
  static AtRequest request;
  static AtResult result; /* large: not on the stack */
  char line[AT_LINE_SIZE];
  uint32_t matched = 0;
  AtTwoIntBlock csq;

  initCommonModule();
  request.cmdId = 0x0701; /* +CSQ */
  request.cmdType = AT_CMD_ACTION;
  if (Bk_Generate_At_Cmd_Line(line, &request) != 0 || strcmp(line, "AT+CSQ\r") != 0) {
    fprintf(stderr, "engine_user: unexpected line\n");
    return 1;
  }
  Bk_Parse_At_Res_Message(&result, &matched, "\r\n+CSQ: 21,99\r\n\r\nOK\r\n", &request);
  if (result.resultClass != AT_CLASS_OK || result.dataLen != sizeof csq) {
    fprintf(stderr, "engine_user: answer not read (class %u, %u bytes)\n", result.resultClass,
            (unsigned)result.dataLen);
    return 1;
  }
  memcpy(&csq, result.data, sizeof csq);
  printf("AT+CSQ: rssi %d, ber %d\n", (int)csq.first, (int)csq.second);
  return csq.first == 21 && csq.second == 99 ? 0 : 1;
}
