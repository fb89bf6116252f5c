// What a session writes is written block by block: the results file a
// task's lines at a time, the trial journal a line at a time. A reader (or
// review after a crash) must only ever meet whole blocks.
#pragma once

#include <initializer_list>
#include <string_view>

#include "platform/files.hpp"

namespace velkor {

// Writes `lines` (each followed by CR LF) and syncs them as one block: after
// it they are all on disk, or none of them is. A write or sync that fails
// (a full disk) is fatal as ever, but first the file is cut back to the end
// of its last whole block; a file that had no whole block yet is removed,
// so that its name is free for another try. Every write to `file` goes
// through here, so its last sync is the end of its last block.
void WriteWholeBlock(files::OutputFile& file, std::initializer_list<std::string_view> lines);

}  // namespace velkor
