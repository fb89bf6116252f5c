// velkor-data: pools the examinations of a study into tables (CSV files, a
// SQLite file, a PostgreSQL server) and reports change between visits.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "common/errors.hpp"
#include "platform/terminal_text.hpp"
#include "study/change_report.hpp"
#include "study/export_tables.hpp"

namespace {

constexpr const char* kUsage =
    "usage: velkor-data export [--data DIR]... [--out DIR] [--spreadsheet-safe] [--sqlite FILE]\n"
    "                          [--postgres CONNINFO]\n"
    "       velkor-data change ID [--data DIR]... [--out DIR] [--spreadsheet-safe]\n";

// Exit status 2 marks a bad command line, apart from the 1 returned for a FatalError. `why` can
// quote an argument as typed, so it passes through ForTerminal before printing.
int Usage(const std::string& why) {
  std::fprintf(stderr, "velkor-data: %s\n%s", velkor::ForTerminal(why).c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velkor::study;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage("no command");
  const std::string& command = args[0];
  ExportOptions export_options;
  ChangeOptions change_options;
  bool have_id = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument whatever it looks like and moves `i` past it: "--out --sqlite" sets
    // the folder to "--sqlite". As the last argument it returns false and leaves `into` alone.
    auto value = [&](std::optional<std::string>& into) {
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    bool ok = true;
    if (arg == "--data") {
      // A fresh optional each time, so repeated --data folders add up in order, while a repeated
      // --out keeps the last.
      std::optional<std::string> folder;
      ok = value(folder);
      if (ok) export_options.data.push_back(*folder);
    } else if (arg == "--out") {
      ok = value(export_options.out);
    } else if (arg == "--spreadsheet-safe") {
      // Set in both option sets here, so the change branch below copies only the folders.
      export_options.cells = change_options.cells = TextCells::kSpreadsheetSafe;
    } else if (arg == "--sqlite" && command == "export") {
      ok = value(export_options.sqlite);
    } else if (arg == "--postgres" && command == "export") {
      ok = value(export_options.postgres);
    } else if (command == "change" && !have_id && arg.rfind("--", 0) != 0) {
      // The first word without a leading "--" is the ID, so "-5" counts as one; a second such word
      // is refused as unknown.
      change_options.id = arg;
      have_id = true;
    } else {
      return Usage("unknown argument " + arg);
    }
    if (!ok) return Usage(arg + " needs a value");
  }
  try {
    if (command == "export") {
      // The bar is drawn only on a terminal, keeping redirected error output free of it.
      export_options.progress = isatty(STDERR_FILENO) != 0;
      return RunExport(export_options, stderr);
    }
    if (command == "change") {
      if (!have_id) return Usage("change needs the subject's ID");
      change_options.data = export_options.data;
      change_options.out = export_options.out;
      return RunChange(change_options, stdout, stderr);
    }
  } catch (const velkor::FatalError& error) {
    std::fprintf(stderr, "velkor-data: %s\n", velkor::ForTerminal(error.what()).c_str());
    return 1;
  }
  // Reached only after the options parsed, so a bad option is reported before a bad command.
  return Usage("unknown command " + command);
}
