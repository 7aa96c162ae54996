/*
 * Prints request values into a command line and scans integer answers into result blocks. On the
 * make side, printParams asks quotedTextBreaksOut first and lets printParamsRaw write only if no
 * quoted text is refused. On the parse side, the command type is checked, the block is cleared,
 * then the text is scanned. EntryScratch lends list parsers a per-thread entry list.
 */
#include "engine/commands/shapes.h"

#include <cstdio>
#include <memory>

namespace kovra::cmd {

int printParamsRaw(char* line, const char* format, ...) {
  if (line == nullptr) return -1;
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(paramText(line), AT_LINE_PARAM_SIZE, format, args);
  va_end(args);
  // Text cut to fit still returns 0; only a formatting error gives -1.
  return n < 0 ? -1 : 0;
}

// Walks the conversions in step with texts: for "%d,\"%s\"", %d takes texts[0], which is null, and
// the quoted %s checks texts[1].
bool quotedTextBreaksOut(const char* format, const char* const* texts, std::size_t count) {
  std::size_t arg = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    const char* start = p++;
    // "%%" consumes no argument, so arg must not advance.
    if (*p == '%') continue;
    while (*p != '\0' && std::strchr("-+ #0123456789.hlLqjzt", *p) != nullptr) ++p;
    if (*p == '\0') break;
    const bool quoted = start > format && start[-1] == '"' && p[1] == '"';
    if (*p == 's' && quoted && arg < count && texts[arg] != nullptr && std::strchr(texts[arg], '"') != nullptr) {
      return true;
    }
    ++arg;
  }
  return false;
}

int makeOneInt(char* line, const AtRequest* req, int cmdType) {
  AtIntBlock b;
  // A refused request also returns 0, with the parameter text left untouched.
  if (!takeBlock(line, req, cmdType, b)) return 0;
  return printParams(line, "%d", b.value);
}

int makeTwoInts(char* line, const AtRequest* req, int cmdType) {
  AtTwoIntBlock b;
  if (!takeBlock(line, req, cmdType, b)) return 0;
  return printParams(line, "%d,%d", b.first, b.second);
}

int parseDataLenZero(AtResult* res, ParsedResponse* resp, int cmdType) {
  if (!accepts(res, resp, cmdType)) return 0;
  res->dataLen = 0;
  return 0;
}

int parseOneInt(AtResult* res, ParsedResponse* resp, int cmdType, Scan scan) {
  if (!accepts(res, resp, cmdType)) return 0;
  // Tokenising rewrites the text in place, so it must precede the scan.
  if (scan == Scan::kTokenised) PreProc_At_Res_ParaLine(paras(resp));
  auto& b = startResult<AtIntBlock>(res);
  scanInts(paras(resp), "%d", b.value);
  return 0;
}

// Types other than set and read fall through to parseOneInt, which ignores them.
int parseSetOrReadInt(AtResult* res, ParsedResponse* resp) {
  if (accepts(res, resp, kSet)) return parseDataLenZero(res, resp, kSet);
  return parseOneInt(res, resp, kRead);
}

int parseTwoInts(AtResult* res, ParsedResponse* resp, int cmdType) {
  if (!accepts(res, resp, cmdType)) return 0;
  auto& b = startResult<AtTwoIntBlock>(res);
  scanInts(paras(resp), "%d,%d", b.first, b.second);
  return 0;
}

int parseThreeInts(AtResult* res, ParsedResponse* resp, int cmdType) {
  if (!accepts(res, resp, cmdType)) return 0;
  auto& b = startResult<AtThreeIntBlock>(res);
  // An answer of "7,1" gives 7, 1 and 0, since the block starts cleared.
  scanInts(paras(resp), "%d,%d,%d", b.first, b.second, b.third);
  return 0;
}

namespace {
// One entry list per thread, allocated on first use: 600 KB is too much for
// a host thread's stack and too much to clear on every call.
thread_local std::unique_ptr<AtEntryList> tlsList;
thread_local bool tlsListInUse = false;
}  // namespace

EntryScratch::EntryScratch() {
  if (!tlsListInUse) {
    if (!tlsList) tlsList = std::make_unique<AtEntryList>();
    list_ = tlsList.get();
    owned_ = false;
    tlsListInUse = true;
  } else {
    list_ = new AtEntryList;  // a nested list parse: rare, so pay for it
    owned_ = true;
  }
  // The splitter clears every entry it fills, so only the count needs resetting.
  list_->count = 0;
}

// Must run on the constructing thread, because the flag it clears is thread-local.
EntryScratch::~EntryScratch() {
  if (owned_) {
    delete list_;
  } else {
    tlsListInUse = false;
  }
}

}  // namespace kovra::cmd
