// Stored messages: listing (with long messages joined), reading, sending in
// parts and deleting, all in PDU mode.
#include <algorithm>
#include <cctype>
#include <string_view>
#include <map>
#include <tuple>

#include "client/errors.h"
#include "client/impl.h"
#include "client/requests.h"
#include "client/sms_codec.h"

namespace kovra::client {

namespace {

constexpr int kCmsInvalidIndex = 321;
constexpr int kCmsInvalidPduParameter = 304;
constexpr int kListAll = 4;

struct Stored {
  int index = 0;
  int stat = 0;
  std::string pdu;
};

Message rawMessage(const Stored& s) {
  Message m;
  m.indexes = {s.index};
  m.stat = s.stat;
  m.text = s.pdu;
  m.decoded = false;
  return m;
}

Message single(const Stored& s, const SmsMessage& sms) {
  Message m;
  m.indexes = {s.index};
  m.stat = s.stat;
  m.address = sms.address;
  m.timestamp = sms.timestamp;
  m.text = sms.text;
  return m;
}

// Parts of one long message are those of the same address and reference;
// the message is whole when every part from 1 to the count is stored.
std::vector<Message> joined(const std::vector<Stored>& stored) {
  struct Part {
    const Stored* stored;
    SmsMessage sms;
  };
  using Key = std::tuple<std::string, int, int>;  // address, reference, count
  std::vector<std::pair<int, Message>> out;        // by first index
  std::map<Key, std::vector<Part>> longOnes;
  for (const Stored& s : stored) {
    auto sms = decodePdu(s.pdu);
    if (!sms) {
      out.emplace_back(s.index, rawMessage(s));
    } else if (sms->part && sms->part->count > 1) {
      longOnes[{sms->address, sms->part->reference, sms->part->count}].push_back({&s, *sms});
    } else {
      out.emplace_back(s.index, single(s, *sms));
    }
  }
  for (auto& [key, parts] : longOnes) {
    std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.sms.part->number < b.sms.part->number; });
    Message m;
    m.address = parts.front().sms.address;
    m.timestamp = parts.front().sms.timestamp;
    m.stat = parts.front().stored->stat;
    int have = 0, lastNumber = 0;
    for (const Part& p : parts) {
      m.indexes.push_back(p.stored->index);
      if (p.sms.part->number == lastNumber) continue;  // a part stored twice
      lastNumber = p.sms.part->number;
      ++have;
      m.text += p.sms.text;
    }
    m.partsMissing = std::max(0, std::get<2>(key) - have);
    const int first = *std::min_element(m.indexes.begin(), m.indexes.end());
    out.emplace_back(first, std::move(m));
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Message> messages;
  for (auto& entry : out) messages.push_back(std::move(entry.second));
  return messages;
}

void checkIndex(int index) {
  if (index < 1) throw Failure(FailureKind::kUsage, "a message index is 1 or more");
}

bool isHex(std::string_view line) {
  return !line.empty() && std::all_of(line.begin(), line.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// The lines of a text that are not blank, without their line ends.
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    if (end != 0) lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool isFinalCode(std::string_view line) {
  return line == "OK" || line == "ERROR" || line.starts_with("+CMS ERROR") || line.starts_with("+CME ERROR");
}

}  // namespace

// A listing holds only entry headers, their PDU lines and the final code. A
// report the modem puts between two entries (a new message while it lists)
// ends a piece of the answer for the framing, so the engine read only the
// last piece: the report lines are taken out and handed on as reports, and
// what is left is read again as one answer.
std::vector<Message> ModemClient::messages() {
  Impl& d = *impl_;
  Session::Result r = d.send(*setInt(row::kCmgl, kListAll));
  if (!r.ok()) throw failureOf("+CMGL", r, d.timeoutSeconds(row::kCmgl));
  std::string listing;
  std::vector<std::string> reports;
  const std::vector<std::string_view> lines = linesOf(r.text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (line.starts_with("+CMGL:")) {
      listing += "\r\n" + std::string(line) + "\r\n";
      if (i + 1 < lines.size() && isHex(lines[i + 1])) listing += std::string(lines[++i]) + "\r\n";
    } else if (isFinalCode(line)) {
      listing += "\r\n" + std::string(line) + "\r\n";
    } else {
      // A report, with its PDU line when it has one (+CDS, +CMT).
      std::string report = "\r\n" + std::string(line) + "\r\n";
      if (i + 1 < lines.size() && isHex(lines[i + 1])) report += std::string(lines[++i]) + "\r\n";
      reports.push_back(std::move(report));
    }
  }
  std::unique_ptr<AtResult> record = std::move(r.record);
  if (!reports.empty() && listing.size() < AT_RECV_BUFFER_SIZE) {
    auto again = std::make_unique<AtResult>();
    uint32_t matched = 0;
    const auto list = setInt(row::kCmgl, kListAll);
    again->cmdType = list->cmdType;
    if (Bk_Parse_At_Res_Message(again.get(), &matched, listing.c_str(), list.get()) == 0 && matched == 1) {
      record = std::move(again);
    }
  }
  const AtRequest none{};
  for (const std::string& report : reports) {
    auto parsed = std::make_unique<AtResult>();
    uint32_t matched = 0;
    Bk_Parse_At_Res_Message(parsed.get(), &matched, report.c_str(), &none);
    d.reported(*parsed, report.c_str());
  }

  std::vector<Stored> stored;
  if (record != nullptr) {
    auto list = blockOf<AtCmglResult>(*record);
    const int count = std::clamp<int>(list->count, 0, AT_CMGL_MAX_MESSAGES);
    for (int i = 0; i < count; ++i) {
      const AtCmglMessage& m = list->messages[i];
      stored.push_back({m.index, m.stat, fieldText(m.pdu)});
    }
  }

  // The listing can still be short of what is stored: an answer longer than
  // the receive buffer reaches the session in pieces, and the engine keeps
  // at most AT_CMGL_MAX_MESSAGES entries. The store's own count tells; then
  // the messages are read one at a time.
  Session::Result storage = d.send(*bare(row::kCpms, AT_CMD_READ));
  if (!storage.ok() || storage.record == nullptr) return joined(stored);
  const auto counts = blockOf<AtCpmsReadResult>(*storage.record);
  if (counts->used1 <= static_cast<int>(stored.size())) return joined(stored);
  stored.clear();
  for (int index = 1; index <= counts->total1 && static_cast<int>(stored.size()) < counts->used1; ++index) {
    Session::Result one = d.send(*setInt(row::kCmgr, index));
    if (one.status == Session::Status::kCmsError && one.code == kCmsInvalidIndex) continue;
    if (!one.ok()) throw failureOf("+CMGR", one, d.timeoutSeconds(row::kCmgr));
    const auto b = blockOf<AtCmgrResult>(*one.record);
    stored.push_back({index, b->stat, fieldText(b->pdu)});
  }
  return joined(stored);
}

Message ModemClient::readMessage(int index) {
  checkIndex(index);
  Session::Result r = impl_->send(*setInt(row::kCmgr, index));
  if (r.status == Session::Status::kCmsError && r.code == kCmsInvalidIndex) {
    throw Failure(FailureKind::kUsage, "no message at index " + std::to_string(index));
  }
  if (!r.ok()) throw failureOf("+CMGR", r, impl_->timeoutSeconds(row::kCmgr));
  auto b = blockOf<AtCmgrResult>(*r.record);
  const Stored s{index, b->stat, fieldText(b->pdu)};
  auto sms = decodePdu(s.pdu);
  if (!sms) return rawMessage(s);
  Message m = single(s, *sms);
  if (sms->part && sms->part->count > 1) m.partsMissing = sms->part->count - 1;
  return m;
}

std::vector<int> ModemClient::sendMessage(const std::string& number, const std::string& text) {
  Impl& d = *impl_;
  SubmitOptions options;
  options.reference = d.nextReference++;
  const std::vector<SubmitPdu> parts = encodeSubmit(number, text, options);
  if (parts.empty()) {
    throw Failure(FailureKind::kUsage, "cannot send: the number is not a phone number, or the text is not UTF-8 or too long");
  }
  std::vector<int> references;
  for (const SubmitPdu& part : parts) {
    AtCmgsParams b{};
    b.length = part.tpduLength;
    if (!copyField(b.pdu, part.hex)) throw Failure(FailureKind::kUsage, "cannot send: a part does not fit one message");
    Session::Result r = d.send(*withBlock(row::kCmgs, AT_CMD_SET, b));
    if (r.status == Session::Status::kCmsError && r.code == kCmsInvalidPduParameter) {
      throw Failure(FailureKind::kModem, "+CMGS failed: " + outcomeText(r));
    }
    if (!r.ok()) throw failureOf("+CMGS", r, d.timeoutSeconds(row::kCmgs));
    references.push_back(r.record != nullptr ? blockOf<AtCmgsResult>(*r.record)->mr : -1);
  }
  return references;
}

void ModemClient::deleteMessage(int index) {
  checkIndex(index);
  Session::Result r = impl_->send(*withBlock(row::kCmgd, AT_CMD_SET, AtTwoIntBlock{index, 0}));
  if (r.status == Session::Status::kCmsError && r.code == kCmsInvalidIndex) {
    throw Failure(FailureKind::kUsage, "no message at index " + std::to_string(index));
  }
  if (!r.ok()) throw failureOf("+CMGD", r, impl_->timeoutSeconds(row::kCmgd));
}

}  // namespace kovra::client
