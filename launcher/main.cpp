// velkor: lists the battery variants installed in the current directory and
// the command that starts each.
#include "common/errors.hpp"
#include "launcher/menu.hpp"
#include "platform/pc.hpp"
#include "platform/program_main.hpp"

int main() {
  auto pc = velkor::MakePc("velkor");
  velkor::RunProgram(
      *pc, [&] { return velkor::launcher::RunLauncher(*pc, velkor::launcher::FilePresent); },
      [&](const velkor::FatalError& error) {
        velkor::TextScreen& text = pc->Text();
        if (text.CursorColumn() > 1) text.NewLine();
        text.PrintLine(std::string(" Error: ") + error.what());
      });
}
