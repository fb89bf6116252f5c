// The printer port: nothing attached, a file that output is appended to, or
// a print command that output is piped into (VELKOR_PRINTER).
#pragma once

#include <cstdio>
#include <string>

#include "platform/pc.hpp"
#include "platform/print_command.hpp"

namespace velkor {

class ConfiguredPrinter final : public Printer {
 public:
  // "" no printer; "|COMMAND" a print command; anything else a file name.
  explicit ConfiguredPrinter(std::string target);
  ~ConfiguredPrinter() override;
  PrinterStatus Write(std::string_view bytes) override;
  PrinterStatus Finish() override;
  std::string Problem() const override { return problem_; }

 private:
  bool Start();
  std::string target_;
  std::FILE* out_ = nullptr;
  bool pipe_ = false;
  PrintCommandSaid* said_ = nullptr;  // what the print command writes, instead of the screen
  std::string problem_;
};

}  // namespace velkor
