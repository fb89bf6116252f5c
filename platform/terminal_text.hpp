// Text from files and from the user on its way to the host's terminal (the
// messages on standard error and output): control characters would drive
// the terminal (move the cursor, retitle the window, answer back), so each
// is shown as '?'. That is every C0 control and DEL, and the C1 controls,
// as raw bytes 0x80-0x9F or UTF-8-encoded U+0080-U+009F. Other UTF-8
// characters, and bytes that are not UTF-8 but no control either, pass.
#pragma once

#include <string>
#include <string_view>

namespace velkor {

std::string ForTerminal(std::string_view text);

}  // namespace velkor
