// What kovractl prints: aligned tables and "key: value" lines for people,
// one JSON document per command (one object a line for watch) with --json.
// The keys are listed in the README's kovractl section.
#ifndef KOVRACTL_OUTPUT_H
#define KOVRACTL_OUTPUT_H

#include <cstddef>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/modem_client.h"

namespace kovractl {

// The kinds of failure as --json names them.
const char* failureKindName(kovra::client::FailureKind kind);

// The columns a UTF-8 text takes (one a character), and the text cut to
// `width` columns with "…" at its end when it is longer.
size_t columns(std::string_view text);
std::string cut(std::string_view text, size_t width, bool utf8);

// A buffered stream over a descriptor: kovractl's own output goes to the
// standard output it was started with, while the library's trace lines,
// which it prints to standard output, are sent elsewhere.
// Texts from the modem and the SIM reach the terminal through it, so it shows
// control characters as "?" and the C1 controls as "¿" (an escape sequence
// in a message must not move the cursor or rewrite the screen); line ends
// and tabs stay.
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
  ~DescriptorBuffer() override { sync(); }
  DescriptorBuffer(const DescriptorBuffer&) = delete;
  DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  int fd_;
  char buffer_[4096];
  bool afterC2_ = false;  // the last byte written began a two-byte character
};

class Output {
 public:
  // `width`: the columns a table may take.
  Output(std::ostream& out, bool json, size_t width, bool utf8);

  bool json() const { return json_; }

  void devices(const std::vector<kovra::client::Device>& devices);
  // With the data call's line; none when no controller answers.
  void status(const kovra::client::Status& status, const std::optional<kovra::client::DataCall>& call);
  void pinStatus(const kovra::client::PinStatus& pin);
  void operators(const std::vector<kovra::client::Operator>& operators);
  void messages(const std::vector<kovra::client::Message>& messages);
  void message(const kovra::client::Message& message);
  void sent(const std::vector<int>& references);
  void contacts(const std::vector<kovra::client::PhonebookEntry>& entries);
  void added(int index);
  void deleted(int index);
  // What was sent and what the network answered, in turn.
  struct UssdStep {
    std::string sent;
    kovra::client::UssdAnswer answer;
  };
  void ussd(const std::vector<UssdStep>& steps);
  void raw(const kovra::client::RawAnswer& answer);
  void event(const kovra::client::Event& event);
  void dataCall(const kovra::client::DataCall& call);
  void disconnected();
  // A line for people alone: scripts get one document per command.
  void note(std::string_view text);
  // A step that has nothing to show but that it worked ("PIN accepted").
  void done(std::string_view what);
  void failure(kovra::client::FailureKind kind, const std::string& text);

 private:
  void document(const nlohmann::json& value);
  // Rows of cells under a heading, each column as wide as its widest cell;
  // the last one is cut to what is left of the width.
  void table(const std::vector<std::string>& heading, const std::vector<std::vector<std::string>>& rows);
  void keyValues(const std::vector<std::pair<std::string, std::string>>& lines);
  std::string signal(const kovra::client::Status& status) const;

  std::ostream& out_;
  bool json_;
  size_t width_;
  bool utf8_;
};

}  // namespace kovractl

#endif
