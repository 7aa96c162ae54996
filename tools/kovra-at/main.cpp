// kovra-at: command lines and transcripts as the engine sees them.
//   kovra-at line NAME-or-ID TYPE [field=value ...]
//   kovra-at replay [--json] FILE|-
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "line.h"
#include "replay.h"

namespace {

// A buffered stream over a descriptor, for the tool's own output.
class FdBuf : public std::streambuf {
 public:
  explicit FdBuf(int fd) : fd_(fd) { setp(buf_, buf_ + sizeof buf_); }
  ~FdBuf() override { sync(); }
  FdBuf(const FdBuf&) = delete;
  FdBuf& operator=(const FdBuf&) = delete;

 protected:
  int_type overflow(int_type c) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  int sync() override {
    for (const char* p = pbase(); p < pptr();) {
      const ssize_t w = write(fd_, p, static_cast<std::size_t>(pptr() - p));
      if (w <= 0) return -1;
      p += w;
    }
    setp(buf_, buf_ + sizeof buf_);
    return 0;
  }

 private:
  int fd_;
  char buf_[4096];
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Command lines and transcripts as the Kovra engine sees them"};
  app.require_subcommand(1);

  kovra::at::LineRequest line;
  CLI::App* lineCmd = app.add_subcommand("line", "Print the command line the engine builds");
  lineCmd->add_option("command", line.command, "table name (+CSQ) or id (0x0701)")->required();
  lineCmd->add_option("type", line.type, "action, set, read or test")->required();
  lineCmd->add_option("fields", line.fields, "name=value fields of the parameter block");

  std::string file;
  kovra::at::ReplayOptions replayOptions;
  CLI::App* replayCmd = app.add_subcommand("replay", "Frame and dispatch a session transcript");
  replayCmd->add_option("file", file, "the transcript, or - for standard input")->required();
  replayCmd->add_flag("--json", replayOptions.json, "one JSON object per response");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return kovra::at::kExitUsage;
  }

  // A few parse functions print traces to standard output; they go to
  // standard error here, so that what the tool prints stays parseable.
  std::fflush(stdout);
  const int toolOut = dup(STDOUT_FILENO);
  if (toolOut < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    std::perror("kovra-at");
    return kovra::at::kExitRefused;
  }
  FdBuf buf(toolOut);
  std::ostream out(&buf);

  if (*lineCmd) return kovra::at::runLine(line, out, std::cerr);
  if (file == "-") return kovra::at::runReplay(std::cin, replayOptions, out, std::cerr);
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << file << '\n';
    return kovra::at::kExitUsage;
  }
  return kovra::at::runReplay(in, replayOptions, out, std::cerr);
}
