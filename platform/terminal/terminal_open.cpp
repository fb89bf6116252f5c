/*
 * Builds the terminal backend, ending the program if that throws a FatalError, and has the
 * examiner pass the display notices before the caller gets the Pc.
 */
#include "platform/terminal/terminal_open.hpp"

#include <cstdio>
#include <cstdlib>

#include "common/errors.hpp"
#include "platform/terminal/terminal_pc.hpp"
#include "platform/terminal_text.hpp"

namespace velkor {

std::unique_ptr<Pc> OpenTerminalPc(PcSettings settings, const std::string& program) {
  std::unique_ptr<TerminalPc> terminal;
  try {
    terminal = std::make_unique<TerminalPc>(std::move(settings));
  } catch (const FatalError& error) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), ForTerminal(error.what()).c_str());
    std::exit(1);
  }
  if (program == "examiner") {
    // An empty text means nothing stopped the run; otherwise it names the notice where the user
    // stopped.
    if (const std::string notice = terminal->NoticeWhatTheTerminalCannotShow(); !notice.empty())
      terminal->Exit(0, program + ": stopped at the " + notice + "; no examination was given");
  }
  return terminal;
}

}  // namespace velkor
