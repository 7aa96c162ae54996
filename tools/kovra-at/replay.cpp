/*
 * Feeds a recorded transcript through the engine as a host would and shows what each response
 * turns into. A sent line sets the pending request; a received chunk goes into the receive buffer,
 * and each response that is complete there is cut off, parsed against the pending request and
 * decoded through the command-to-block table. Entries must be handled in transcript order, because
 * the buffer and the pending request carry over from one to the next. Output is either indented
 * text or one JSON object per response, with notes then kept on the error stream.
 */
#include "replay.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "escape.h"
#include "kovra/engine.h"
#include "kovra/hostfw.h"
#include "line.h"
#include "mapping.h"
#include "render.h"
#include "transcript.h"

namespace kovra::at {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kPrompt = "> ";

const char* className(uint8_t resultClass) {
  switch (resultClass) {
    case AT_CLASS_NONE: return "none";
    case AT_CLASS_OK: return "OK";
    case AT_CLASS_ERROR: return "ERROR";
    case AT_CLASS_CMS_ERROR: return "CMS ERROR";
    case AT_CLASS_CME_ERROR: return "CME ERROR";
    case AT_CLASS_BUSY: return "BUSY";
    case AT_CLASS_CONNECT: return "CONNECT";
    case AT_CLASS_NO_ANSWER: return "NO ANSWER";
    case AT_CLASS_NO_CARRIER: return "NO CARRIER";
    case AT_CLASS_NO_DIALTONE: return "NO DIALTONE";
    case AT_CLASS_NOT_SUPPORTED: return "not supported";
    case AT_CLASS_CALL_ESTABLISHED: return "call established";
    default: return "unknown";
  }
}

// The prompt of a two-stage command: "> ", after its line end.
bool isPrompt(std::string_view text) {
  while (!text.empty() && (text.front() == '\r' || text.front() == '\n')) text.remove_prefix(1);
  // Only line ends in front are skipped; the rest must match exactly, including the trailing
  // space.
  return text == kPrompt;
}

class Replay {
 public:
  Replay(const ReplayOptions& options, std::ostream& out, std::ostream& err)
      : options_(options), out_(out), err_(err) {}

  void sent(const TranscriptEntry& e);
  void received(const TranscriptEntry& e);
  void comment(const TranscriptEntry& e) {
    if (options_.json) return;
    // A blank line in front of each run of comments, as a transcript spaces its sections.
    if (printed_ && !inComment_) out_ << '\n';
    out_ << e.text << '\n';
    inComment_ = true;
  }
  void finish();

 private:
  // In JSON mode notes go to the error stream, so that the output stream holds nothing but one
  // object per line.
  void note(const std::string& text) {
    (options_.json ? err_ : out_) << "  " << text << '\n';
    printed();
  }
  void printed() {
    printed_ = true;
    inComment_ = false;
  }
  void deliver(std::string_view response);
  void decode(const ParsedResponse& pre, Json& json);
  void showText(Json& json);
  void showBlock(const BlockDesc& block, Json& json);

  ReplayOptions options_;
  std::ostream& out_;
  std::ostream& err_;
  bool printed_ = false;   // anything shown yet
  bool inComment_ = false; // the last thing shown was a comment
  // Not cleared by a response: it stays until the next command line replaces it, so several
  // responses in a row, reports among them, are parsed against the same request.
  std::optional<SentCommand> pending_;
  std::string pendingLine_;
  // The transport's receive buffer, always NUL-terminated.
  std::vector<char> buffer_ = std::vector<char>(AT_RECV_BUFFER_SIZE, '\0');
  // A fresh record for every response, as a host that zeroes it would pass:
  // a report then sees cmdType 0, none of the request types.
  std::unique_ptr<AtResult> result_ = std::make_unique<AtResult>();
  // Allocated once and cleared in deliver before each use, as is the record above.
  std::unique_ptr<ParsedResponse> pre_ = std::make_unique<ParsedResponse>();
};

void Replay::sent(const TranscriptEntry& e) {
  const auto command = commandOfLine(e.text);
  if (!options_.json) out_ << "> " << escape(e.text) << '\n';
  printed();
  // The early return leaves pending_ as it was. Message text typed after a "> " prompt is no
  // command, and the final response that follows must still be matched to the command that opened
  // the prompt.
  if (!command) {
    // Text that follows the prompt answers the request still pending.
    note(pending_ ? "not a command line: " + rowLabel(pending_->cmdId) + " stays pending"
                  : "not a command line, and no request is pending");
    return;
  }
  pending_ = command;
  pendingLine_ = e.text;
  if (!options_.json) note("pending " + rowLabel(command->cmdId) + ' ' + cmdTypeName(command->cmdType));
}

void Replay::received(const TranscriptEntry& e) {
  // The transport hands the engine text: a NUL ends a chunk.
  const std::string chunk(e.text.c_str());
  if (chunk.size() != e.text.size()) note("line " + std::to_string(e.line) + ": a NUL byte ends the chunk there");

  // Copied before the call, which changes the buffer in place; the echo check needs the old
  // contents.
  const std::string before(buffer_.data());
  uint32_t complete = 0;
  if (Bk_PreProcess_SIO_Rdata(buffer_.data(), &complete, chunk.c_str()) != 0) {
    note("line " + std::to_string(e.line) + ": chunk refused, it does not fit the receive buffer; dropped");
    return;
  }
  const std::string joined = before + chunk;
  const std::string_view now(buffer_.data());
  // The engine drops an echo without reporting it, so it is inferred: if the buffer is now a
  // shorter tail of old contents plus chunk, the missing front was removed. With 3 characters
  // held, 6 arriving and 6 left, the first 3 are shown as the echo.
  if (now.size() < joined.size() && std::string_view(joined).substr(joined.size() - now.size()) == now) {
    note("echo dropped: " + escape(std::string_view(joined).substr(0, joined.size() - now.size())));
  }
  if (complete != 1) return;

  // Cut off every complete response at the cursor, then keep the rest at the
  // start of the buffer.
  const char* cursor = buffer_.data();
  // One chunk can complete several responses. The end > cursor test guarantees progress, so an end
  // found at the cursor itself can't loop forever.
  for (const char* end = Find_At_Res_End_Flg(cursor); end != nullptr && end > cursor;
       end = Find_At_Res_End_Flg(cursor)) {
    deliver(std::string_view(cursor, static_cast<std::size_t>(end - cursor)));
    cursor = end;
  }
  // A copy is needed because the fill below wipes the memory cursor points into. Zeroing
  // everything first also leaves the NUL after the shorter rest.
  const std::string rest(cursor);
  std::fill(buffer_.begin(), buffer_.end(), '\0');
  std::memcpy(buffer_.data(), rest.data(), rest.size());
}

void Replay::finish() {
  const std::string_view rest(buffer_.data());
  if (!rest.empty()) note("never completed: " + escape(rest));
}

void Replay::deliver(std::string_view response) {
  // The view ends in the middle of the buffer, with no NUL there, while the engine functions take
  // C strings.
  const std::string text(response);
  std::memset(result_.get(), 0, sizeof(AtResult));
  auto req = std::make_unique<AtRequest>();
  if (pending_) {
    req->cmdId = pending_->cmdId;
    req->cmdType = pending_->cmdType;
  }
  uint32_t matched = 0;
  const int rc = Bk_Parse_At_Res_Message(result_.get(), &matched, text.c_str(), req.get());
  std::memset(pre_.get(), 0, sizeof(ParsedResponse));
  // A second, separate parse of the same text. The dispatch result doesn't say whether the
  // response named a command, and both the failure reasons and decode depend on that.
  Bk_PreParse_At_Res_Message(pre_.get(), text.c_str());

  Json json;
  if (pending_) {
    uint32_t row = 0;
    Find_Cmd_By_ID(&row, pending_->cmdId);
    json["pending"] = {{"line", escape(pendingLine_)},
                       {"cmdId", pending_->cmdId},
                       {"name", AtCmdTable[row].name},
                       {"cmdType", cmdTypeName(pending_->cmdType)}};
  } else {
    json["pending"] = nullptr;
  }
  json["response"] = escape(text);
  json["result"] = rc;
  if (!options_.json) out_ << "< " << escape(text) << '\n';
  printed();

  // Nothing was dispatched, so the record is not decoded. The prompt is tested first because it is
  // an expected step of a two-stage command and not an unknown response.
  if (rc != 0) {
    std::string why;
    if (isPrompt(text)) {
      why = "the message prompt: the host sends the second stage next";
      json["prompt"] = true;
    } else if (pre_->name[0] != '\0') {
      why = "no table row is named \"" + escape(std::string_view(pre_->name, strnlen(pre_->name, sizeof pre_->name))) +
            "\"";
    } else if (pre_->resultClass == AT_CLASS_OK) {
      why = "a bare OK, and the pending request has no table row";
    } else {
      why = "nothing recognisable";
    }
    json["note"] = why;
    if (options_.json) {
      out_ << json.dump() << '\n';
    } else {
      out_ << "  not dispatched (-1): " << why << '\n';
    }
    return;
  }

  json["matched"] = matched;
  json["cmdId"] = result_->cmdId;
  uint32_t index = 0;
  json["name"] = Find_Cmd_By_ID(&index, result_->cmdId) == 0 ? Json(AtCmdTable[index].name) : Json(nullptr);
  json["cmdType"] = cmdTypeName(result_->cmdType);
  json["resultClass"] = result_->resultClass;
  json["resultClassName"] = className(result_->resultClass);
  json["dataLen"] = result_->dataLen;
  if (result_->stkKind != 0) json["stkKind"] = result_->stkKind;
  if (!options_.json) {
    out_ << "  matched " << matched << ", cmdId " << rowLabel(result_->cmdId) << ", resultClass "
         << int{result_->resultClass} << ' ' << className(result_->resultClass) << ", dataLen " << result_->dataLen;
    if (result_->stkKind != 0) out_ << ", stkKind " << int{result_->stkKind};
    out_ << '\n';
  }
  decode(*pre_, json);
  if (options_.json) out_ << json.dump() << '\n';
}

// Which of the data the record now holds is worth showing: the block the
// parse function wrote, or the parameter text the dispatch copied in.
void Replay::decode(const ParsedResponse& pre, Json& json) {
  const int platform = kovra::Platform::sharedPlatform()->platform();
  const bool named = pre.name[0] != '\0';
  // Reduced to 16 bits before it is compared with dataLen below; a length of 65540 would count as
  // 4.
  const std::size_t textLen = strnlen(pre.strResParas, sizeof pre.strResParas) % 65536;

  // A response that names a command is decoded by the row the engine matched, whatever request is
  // pending.
  if (named) {
    const ResultShape shape = resultShape(result_->cmdId, result_->cmdType, platform, result_->stkKind);
    if (shape.kind == ResultShape::Kind::Text) return showText(json);
    if (shape.kind == ResultShape::Kind::Block) {
      if (result_->dataLen == 0) return note("the parse function wrote no block");
      return showBlock(*shape.block, json);
    }
    if (result_->dataLen != 0) note("dataLen " + std::to_string(result_->dataLen) + ", but no block is known here");
    return;
  }
  // A bare OK ran the parse function of the pending request's row; when that
  // wrote no block, the data is still the parameter text.
  const ResultShape shape = result_->resultClass == AT_CLASS_OK && pending_
                                ? resultShape(pending_->cmdId, result_->cmdType, platform, result_->stkKind)
                                : ResultShape{};
  // Tells a written block from leftover text by length. With an 8-byte block and 20 characters of
  // text, dataLen 8 means the block and 20 means the text. If both are 8 the block wins.
  if (shape.kind == ResultShape::Kind::Block &&
      (result_->dataLen == shape.block->size || result_->dataLen != textLen)) {
    return showBlock(*shape.block, json);
  }
  showText(json);
}

void Replay::showText(Json& json) {
  if (result_->dataLen == 0) return;
  const char* data = reinterpret_cast<const char*>(result_->data);
  // Bounded by the array, as the text may lack a NUL.
  const std::string_view text(data, strnlen(data, sizeof result_->data));
  json["text"] = escape(text);
  if (!options_.json) out_ << "  text = \"" << escape(text, true) << "\"\n";
}

void Replay::showBlock(const BlockDesc& block, Json& json) {
  json["block"] = block.name;
  json["fields"] = renderJson(block, result_->data);
  if (!options_.json) {
    out_ << "  " << block.name << '\n';
    renderText(out_, block, result_->data, 4);
  }
}

}  // namespace

int runReplay(std::istream& transcript, const ReplayOptions& options, std::ostream& out, std::ostream& err) {
  std::string error;
  // The whole transcript is read before anything is replayed, so a malformed one produces an error
  // and no partial output.
  const auto entries = readTranscript(transcript, &error);
  if (!entries) {
    err << "transcript: " << error << '\n';
    return kExitUsage;
  }
  Replay replay(options, out, err);
  for (const TranscriptEntry& e : *entries) {
    switch (e.kind) {
      case TranscriptEntry::Kind::Sent: replay.sent(e); break;
      case TranscriptEntry::Kind::Chunk: replay.received(e); break;
      case TranscriptEntry::Kind::Comment: replay.comment(e); break;
    }
  }
  replay.finish();
  // Refused chunks and responses that were not dispatched are findings to show, not failures of
  // the tool, so they don't change the exit code.
  return kExitOk;
}

}  // namespace kovra::at
