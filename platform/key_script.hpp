// Key scripts: the keys a headless run is given, one item per line.
//   text 1234     each character is one key press
//   key Enter     one named key (or a single character)
//   wait 250      the next key is due 250 ms after the previous key was taken
//   read key Esc  (also read text ...) keys that only a blocking read takes:
//                 the program waiting for a key, never the polls of a timed
//                 wait or an animation before it
// "#" after a blank (or at the start of a line) begins a comment.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velkor {

struct ScriptKey {
  std::string key;      // old key string
  std::string name;     // as the transcript names it
  int64_t wait_ms = 0;  // due this long after the previous key was taken
  bool read_only = false;  // taken only by a blocking read
};

struct KeyScriptError {
  int line_number = 0;
  std::string line;
  std::string problem;
};

std::variant<std::vector<ScriptKey>, KeyScriptError> ParseKeyScript(std::string_view text);

}  // namespace velkor
