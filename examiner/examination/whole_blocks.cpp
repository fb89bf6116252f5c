#include "examiner/examination/whole_blocks.hpp"

namespace velkor {

void WriteWholeBlock(files::OutputFile& file, std::initializer_list<std::string_view> lines) {
  // A write or sync that fails cuts the file back to its last sync, the end
  // of the last whole block (OutputFile), and the error goes on up.
  for (std::string_view line : lines) file.WriteLine(line);
  file.Sync();
}

}  // namespace velkor
