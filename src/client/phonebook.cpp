// The SIM's phonebook: listing, adding at the first free place, deleting and
// finding. Names go in UCS2 when the modem takes it, so that names outside
// ASCII survive; else as the modem's own character set has them.
#include <algorithm>
#include <set>

#include "client/errors.h"
#include "client/impl.h"
#include "client/requests.h"
#include "client/sms_codec.h"

namespace kovra::client {

namespace {

constexpr const char* kSimStorage = "SM";
constexpr const char* kUcs2 = "UCS2";
constexpr const char* kIra = "IRA";
constexpr int kCmeNotFound = 22;
constexpr int kInternational = 145, kUnknownType = 129;
constexpr int kReadAtOnce = 100;  // entries per +CPBR, well inside the block's 300
constexpr int kDefaultLast = 250;

bool dialable(const std::string& number) {
  if (number.empty() || number.size() > 40) return false;
  for (std::size_t i = 0; i < number.size(); ++i) {
    const char c = number[i];
    if (!((c >= '0' && c <= '9') || c == '*' || c == '#' || (c == '+' && i == 0))) return false;
  }
  return true;
}

}  // namespace

namespace {

// The phonebook selected and the character set chosen for one operation;
// the set goes back to IRA at the end, so that other answers stay readable.
class PhonebookScope {
 public:
  explicit PhonebookScope(Requester& d) : d_(d) {
    AtCpbsParams storage{};
    copyField(storage.storage, kSimStorage);
    d_.must("+CPBS", *withBlock(row::kCpbs, AT_CMD_SET, storage));
    AtCscsParams charset{};
    copyField(charset.charset, kUcs2);
    ucs2_ = d_.send(*withBlock(row::kCscs, AT_CMD_SET, charset)).ok();
  }
  ~PhonebookScope() {
    if (!ucs2_) return;
    AtCscsParams charset{};
    copyField(charset.charset, kIra);
    d_.send(*withBlock(row::kCscs, AT_CMD_SET, charset));
  }
  PhonebookScope(const PhonebookScope&) = delete;
  PhonebookScope& operator=(const PhonebookScope&) = delete;

  std::string name(const std::string& onModem) const {
    if (!ucs2_) return onModem;
    auto text = ucs2HexToUtf8(onModem);
    return text ? *text : onModem;
  }
  std::string onModem(const std::string& name) const { return ucs2_ ? utf8ToUcs2Hex(name) : name; }

  std::vector<PhonebookEntry> entries(const AtResult& record) const {
    auto list = blockOf<AtPhonebookShortListResult>(record);
    std::vector<PhonebookEntry> out;
    const int count = std::clamp<int>(list->count, 0, AT_PHONEBOOK_LIST_ENTRIES);
    for (int i = 0; i < count; ++i) {
      const AtPhonebookShortEntry& e = list->entries[i];
      out.push_back({e.index, fieldText(e.number), e.type, name(fieldText(e.text))});
    }
    return out;
  }

  // The range of indexes, from +CPBR=? when the modem tells it.
  std::pair<int, int> range() const {
    Session::Result r = d_.send(*bare(row::kCpbr, AT_CMD_TEST));
    if (r.ok() && r.record != nullptr) {
      auto b = blockOf<AtPhonebookShortRangeResult>(*r.record);
      if (b->first >= 1 && b->last >= b->first) return {b->first, b->last};
    }
    return {1, kDefaultLast};
  }

  std::vector<PhonebookEntry> all(std::pair<int, int> range) const {
    std::vector<PhonebookEntry> out;
    for (int first = range.first; first <= range.second; first += kReadAtOnce) {
      const int last = std::min(range.second, first + kReadAtOnce - 1);
      Session::Result r = d_.send(*withBlock(row::kCpbr, AT_CMD_SET, AtTwoIntBlock{first, last}));
      if (r.status == Session::Status::kCmeError && r.code == kCmeNotFound) continue;
      if (!r.ok()) throw failureOf("+CPBR", r, d_.timeoutSeconds(row::kCpbr));
      for (PhonebookEntry& e : entries(*r.record)) out.push_back(std::move(e));
    }
    return out;
  }

 private:
  Requester& d_;
  bool ucs2_ = false;
};

}  // namespace

std::vector<PhonebookEntry> ModemClient::phonebook() {
  PhonebookScope scope(impl_->requests);
  return scope.all(scope.range());
}

int ModemClient::addContact(const std::string& name, const std::string& number) {
  if (!dialable(number)) throw Failure(FailureKind::kUsage, "not a phone number: " + number);
  if (name.empty()) throw Failure(FailureKind::kUsage, "a contact needs a name");
  PhonebookScope scope(impl_->requests);
  const auto range = scope.range();
  std::set<int> used;
  for (const PhonebookEntry& e : scope.all(range)) used.insert(e.index);
  int index = range.first;
  while (index <= range.second && used.count(index) != 0) ++index;
  if (index > range.second) throw Failure(FailureKind::kModem, "the phonebook is full");
  AtPhonebookShortEntry entry{};
  entry.index = index;
  entry.type = number[0] == '+' ? kInternational : kUnknownType;
  copyField(entry.number, number);
  if (!copyField(entry.text, scope.onModem(name))) throw Failure(FailureKind::kUsage, "the name is too long");
  impl_->must("+CPBW", *withBlock(row::kCpbw, AT_CMD_SET, entry));
  return index;
}

void ModemClient::deleteContact(int index) {
  if (index < 1) throw Failure(FailureKind::kUsage, "a phonebook index is 1 or more");
  PhonebookScope scope(impl_->requests);
  AtPhonebookShortEntry entry{};
  entry.index = index;
  Session::Result r = impl_->send(*withBlock(row::kCpbw, AT_CMD_SET, entry));
  if (r.status == Session::Status::kCmeError && r.code == 21) {
    throw Failure(FailureKind::kUsage, "no phonebook entry at index " + std::to_string(index));
  }
  if (!r.ok()) throw failureOf("+CPBW", r, impl_->timeoutSeconds(row::kCpbw));
}

std::vector<PhonebookEntry> ModemClient::findContacts(const std::string& name) {
  if (name.empty()) throw Failure(FailureKind::kUsage, "a name to look for is needed");
  PhonebookScope scope(impl_->requests);
  AtCpbfParams find{};
  if (!copyField(find.findtext, scope.onModem(name))) throw Failure(FailureKind::kUsage, "the name is too long");
  Session::Result r = impl_->send(*withBlock(row::kCpbf, AT_CMD_SET, find));
  if (r.status == Session::Status::kCmeError && r.code == kCmeNotFound) return {};
  if (!r.ok()) throw failureOf("+CPBF", r, impl_->timeoutSeconds(row::kCpbf));
  return scope.entries(*r.record);
}

}  // namespace kovra::client
