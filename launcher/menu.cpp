#include "launcher/menu.hpp"

#include <array>
#include <string>
#include <vector>

#include "common/errors.hpp"
#include "common/picture.hpp"
#include "platform/files.hpp"
#include "platform/host_process.hpp"

namespace velkor::launcher {
namespace {

// One start-up command file and the command it puts into a column (1-3).
struct CommandFile {
  const char* file;
  const char* command;
  int column;
};

// A language row: its picture, how many command fields the picture has,
// and its files in the order they are tested. A later present file replaces
// an earlier one's command in the same column, so the full version wins over
// the demonstration.
struct LanguageRow {
  const char* picture;
  int fields;
  std::vector<CommandFile> files;
};

const std::vector<LanguageRow>& LanguageRows() {
  static const std::vector<LanguageRow> rows = {
      {R"(    English              \      \        \      \          \      \)", 3,
       {{"rtdemo.bat", "RTDEMO", 1},
        {"artdemo.bat", "ARTDEMO", 2},
        {"rt.bat", "RT", 1},
        {"art.bat", "ART", 2},
        {"mini.bat", "MINI", 3}}},
      {R"(    German               \      \        \      \          \      \)", 3,
       {{"grtdemo.bat", "GRTDEMO", 1},
        {"gartdemo.bat", "GARTDEMO", 2},
        {"grt.bat", "GRT", 1},
        {"gart.bat", "GART", 2},
        {"gmini.bat", "GMINI", 3}}},
      {R"(    Spanish              \      \        \      \          \      \)", 3,
       {{"srtdemo.bat", "SRTDEMO", 1},
        {"sartdemo.bat", "SARTDEMO", 2},
        {"srt.bat", "SRT", 1},
        {"sart.bat", "SART", 2},
        {"smini.bat", "SMINI", 3}}},
      {R"(    Norwegian            \      \        \      \          \       \)", 3,
       {{"nrtdemo.bat", "NRTDEMO", 1},
        {"nartdemo.bat", "NARTDEMO", 2},
        {"nort.bat", "NORT", 1},
        {"noart.bat", "NOART", 2},
        {"nmini.bat", "NMINI", 3}}},
      {R"(    Danish               \      \        \      \          \       \)", 3,
       {{"drtdemo.bat", "DRTDEMO", 1},
        {"dartdemo.bat", "DARTDEMO", 2},
        {"drt.bat", "DRT", 1},
        {"dart.bat", "DART", 2},
        {"dmini.bat", "DMINI", 3}}},
      // These two have no abbreviated battery: their second field stays blank.
      {R"(    Flemish              \      \        \      \)", 2,
       {{"flrtdemo.bat", "FLRTDEMO", 1}, {"flrt.bat", "FLRT", 1}}},
      {R"(    French               \      \        \      \)", 2,
       {{"frrtdemo.bat", "FRRTDEMO", 1}, {"frrt.bat", "FRRT", 1}}},
  };
  return rows;
}

struct DriverFile {
  const char* file;
  const char* line;
};

constexpr std::array<DriverFile, 7> kDriverFiles = {{
    {"cpt.bat", "    English CPT                           CPT"},
    {"scpt.bat", "    Spanish CPT                           SCPT"},
    {"custom.bat", "    CUSTOM Version                        CUSTOM"},
    {"custom2.bat", "    CUSTOM Version 2                      CUSTOM2"},
    {"custom3.bat", "    CUSTOM Version 3                      CUSTOM3"},
    {"custom4.bat", "    CUSTOM Version 4                      CUSTOM4"},
    {"custom5.bat", "    CUSTOM Version 5                      CUSTOM5"},
}};

constexpr const char* kConfigurationMarker = "winrt.cnf";
constexpr const char* kConfigurationProgram = "rtconfig.exe";

const std::string kIndent(24, ' ');

// Whether any start-up command file the menu knows is present.
bool AnyStartUpFile(const PresenceTest& present) {
  for (const LanguageRow& row : LanguageRows())
    for (const CommandFile& file : row.files)
      if (present(file.file)) return true;
  for (const DriverFile& driver : kDriverFiles)
    if (present(driver.file)) return true;
  return false;
}

// The same as FilePresent in another folder; a folder of the PATH that is
// missing or unreadable simply holds no battery.
PresenceTest PresentIn(const std::string& folder) {
  return [folder](std::string_view name) {
    const files::SearchResult result = files::Search(folder + "/" + std::string(name));
    for (const auto& entry : result.entries)
      if (!entry.directory) return true;
    return false;
  };
}

// An installed battery: the first folder of the PATH holding rt.cnf and a
// start-up command file, as the install puts it there; empty when none does.
std::string BatteryFolderOnPath() {
  for (const std::filesystem::path& folder : ProgramSearchFolders()) {
    const PresenceTest present = PresentIn(folder.string());
    if (present("rt.cnf") && AnyStartUpFile(present)) return folder.string();
  }
  return {};
}

}  // namespace

bool FilePresent(std::string_view name) {
  files::SearchResult result = files::Search(name);
  switch (result.status) {
    case files::SearchStatus::Found:
      // The old search asked for files only: a folder of that name is no
      // start-up file.
      for (const auto& entry : result.entries)
        if (!entry.directory) return true;
      return false;
    case files::SearchStatus::NotFound:
      return false;
    case files::SearchStatus::PathNotFound:
      throw FatalError("Path not found", "directory search for " + std::string(name));
    case files::SearchStatus::Failed:
      break;
  }
  throw FatalError(result.message.empty() ? "Directory search failed" : result.message,
                   "directory search for " + std::string(name));
}

void ShowLauncherMenu(TextScreen& text, const PresenceTest& present) {
  text.NewLine();
  text.PrintLine(" ZANDRELL (Velkor)");
  text.PrintLine(" Free to copy and share; it comes with no warranty of any kind.");
  text.NewLine();

  // Only these three count: a German or Danish mini battery alone shows its
  // command without the column heading.
  bool mini_column = false;
  for (const char* file : {"mini.bat", "smini.bat", "nmini.bat"})
    if (present(file)) mini_column = true;

  text.PrintLine(" The following Velkor routines are available:");
  text.NewLine();
  text.Print("    Language            Standard       Abbreviated");
  if (mini_column) text.Print("       Mini Battery");
  text.NewLine();
  text.Print("    ------------        --------       -----------");
  if (mini_column) text.Print("       ------------");
  text.NewLine();

  for (const LanguageRow& row : LanguageRows()) {
    std::array<std::string, 3> commands;
    bool shown = false;
    for (const CommandFile& file : row.files) {
      if (!present(file.file)) continue;
      commands[file.column - 1] = file.command;
      shown = true;
    }
    if (!shown) continue;
    std::vector<PictureValue> values(commands.begin(), commands.begin() + row.fields);
    text.PrintLine(FormatPicture(row.picture, values));
  }

  std::vector<const char*> drivers;
  for (const DriverFile& driver : kDriverFiles)
    if (present(driver.file)) drivers.push_back(driver.line);
  if (!drivers.empty()) {
    text.NewLine();
    text.NewLine();
    text.PrintLine("    Additional Program Drivers         DOS Command");
    text.PrintLine("    --------------------------         -----------");
    for (const char* line : drivers) text.PrintLine(line);
  }

  text.NewLine();
  text.PrintLine(kIndent + "To start the Velkor program, type one of the");
  text.PrintLine(kIndent + "commands listed above, then press [Enter].");
}

int RunLauncher(Pc& pc, const PresenceTest& present) {
  if (present(kConfigurationMarker)) {
    // Returns only when the program cannot be started.
    std::string reason = pc.HandOver(kConfigurationProgram, {});
    throw FatalError("Cannot start " + std::string(kConfigurationProgram), reason);
  }
  TextScreen& text = pc.Text();
  text.Color(7, 1);
  text.Cls();
  if (AnyStartUpFile(present)) {
    ShowLauncherMenu(text, present);
    // The menu stays on the screen for the command the examiner types next.
    return 0;
  }
  // Outside a battery folder: the battery the PATH leads to, whose commands
  // run from any folder.
  if (const std::string folder = BatteryFolderOnPath(); !folder.empty()) {
    ShowLauncherMenu(text, PresentIn(folder));
    text.PrintLine(kIndent + "(the battery in " + folder + ")");
    return 0;
  }
  ShowLauncherMenu(text, present);
  text.NewLine();
  text.PrintLine("    No battery was found in " + files::CurrentFolder() + " nor in a folder");
  text.PrintLine("    of the PATH. A battery folder holds rt.cnf and start-up files such as");
  text.PrintLine("    rt.bat: start velkor there, or put the folder on the PATH.");
  return 0;
}

}  // namespace velkor::launcher
