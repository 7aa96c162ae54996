/*
 * Builds one command line through the engine and prints it escaped. runLine resolves the command
 * and type, picks a parameter block layout, fills it inside an AtRequest and hands that request to
 * the engine. Unusable arguments end the run with kExitUsage before the engine builds anything,
 * and an engine refusal gives kExitRefused. The same request then serves for the second stage, so
 * it has to stay alive and filled until then.
 */
#include "line.h"

#include <cstring>
#include <memory>
#include <string_view>

#include "commands.h"
#include "escape.h"
#include "fill.h"
#include "kovra/engine.h"
#include "kovra/hostfw.h"
#include "mapping.h"

namespace kovra::at {

namespace {

// The process status the host passes when it asks how a command is sent.
constexpr int kProcessStatus = 0;
constexpr int kTwoStages = 2;

// The first of the row's parameter blocks that has every field named.
const BlockDesc* blockFor(const std::vector<const BlockDesc*>& blocks, const std::vector<std::string>& fields) {
  // The list must not be empty, because the fallback is its first block. With that fallback,
  // setField later names the field that does not fit. Without any fields the first block matches
  // at once.
  for (const BlockDesc* b : blocks) {
    bool all = true;
    for (const std::string& f : fields) all = all && findField(*b, f.substr(0, f.find('='))) != nullptr;
    if (all) return b;
  }
  return blocks.front();
}

}  // namespace

int runLine(const LineRequest& request, std::ostream& out, std::ostream& err) {
  const auto index = rowOf(request.command);
  if (!index) {
    err << "unknown command: " << request.command << '\n';
    return kExitUsage;
  }
  const AtCmdEntry& row = AtCmdTable[*index];
  const auto cmdType = cmdTypeOf(request.type);
  if (!cmdType) {
    err << "unknown type: " << request.type << " (action, set, read or test)\n";
    return kExitUsage;
  }
  if (row.make == nullptr) {
    err << rowLabel(row.id) << " is a report: the host never sends it\n";
    return kExitUsage;
  }

  auto req = std::make_unique<AtRequest>();
  req->cmdId = row.id;
  req->cmdType = *cmdType;
  // The candidate layouts depend on the platform as well as on the command and type, so the same
  // fields may suit one platform and not another.
  const auto blocks = paramBlocks(row.id, *cmdType, kovra::Platform::sharedPlatform()->platform());
  if (blocks.empty() && !request.fields.empty()) {
    err << rowLabel(row.id) << ' ' << request.type << " takes no fields\n";
    return kExitUsage;
  }
  if (!blocks.empty()) {
    // The block goes with the request even without fields: its zeros are the defaults.
    const BlockDesc& block = *blockFor(blocks, request.fields);
    for (const std::string& field : request.fields) {
      // Splitting at the first equals sign leaves later ones in the value: "name=a=b" sets name to
      // "a=b".
      const std::size_t eq = field.find('=');
      if (eq == std::string::npos) {
        err << "a field is name=value: " << field << '\n';
        return kExitUsage;
      }
      // Fields are applied in the order given, so a repeated name ends up with its last value.
      if (const auto error = setField(block, req->params, std::string_view(field).substr(0, eq),
                                      std::string_view(field).substr(eq + 1))) {
        err << *error << '\n';
        return kExitUsage;
      }
    }
    // The length is that of the whole block, however few of its fields were set.
    req->paramLen = static_cast<uint16_t>(block.size);
  }

  char line[AT_LINE_SIZE] = {};
  if (Bk_Generate_At_Cmd_Line(line, req.get()) != 0) {
    err << "the engine refuses this line (a control character, or a double quote inside a quoted text)\n";
    return kExitRefused;
  }
  out << escape(line) << '\n';

  // The status is asked for set commands only; other types finish after one line.
  if (*cmdType == AT_CMD_SET && BK_AT_GetCurrentStatus(kProcessStatus, row.id) == kTwoStages) {
    char second[AT_SECOND_SEND_SIZE] = {};
    // The length leaves out the closing Ctrl-Z, hence the extra byte when printing: for a length
    // of 5, six bytes are shown, the last as \x1A. On a refusal here the first line has already
    // been printed.
    const int len = BK_AT_SetSecondSend_Content(second, req.get());
    if (len < 0) {
      err << "the engine refuses the second stage (Ctrl-Z or ESC inside the PDU)\n";
      return kExitRefused;
    }
    // The host writes the text and its Ctrl-Z.
    out << "second stage: " << escape(std::string_view(second, static_cast<std::size_t>(len) + 1)) << '\n';
  }
  return kExitOk;
}

}  // namespace kovra::at
