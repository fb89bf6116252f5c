/*
 * Lets the examiner choose a results file from a framed list of names, shown 35 at a time.
 * PickResultsFile draws the fixed texts, and RunPicker then redraws the list after each cursor key
 * until another key ends it. Names and paths run in parallel and positions count from 1, so the
 * position RunPicker returns leads straight back to the path. RunPicker needs at least one name,
 * which PickResultsFile checks first.
 */
#include "review/scoring/picker.hpp"

#include "common/errors.hpp"
#include "platform/files.hpp"

namespace velkor::review {
namespace {

// Room for a DOS name of eight characters, a dot and three more.
constexpr int kNameWidth = 12;
constexpr int kNamesPerColumn = 7;
constexpr int kColumnsShown = 5;
constexpr int kNamesShown = kNamesPerColumn * kColumnsShown;
// Columns stand 14 apart: 12 for the name, one for the folder mark and one blank.
constexpr int kNameColumns[kColumnsShown] = {8, 22, 36, 50, 64};
constexpr int kScanUp = 72, kScanDown = 80, kScanLeft = 75, kScanRight = 77;

// Writes `text` straight into the cells of the active page, cut at the
// right edge.
void PutText(Pc& pc, int row, int column, const std::string& text, uint8_t attr) {
  TextScreen& screen = pc.Text();
  for (size_t i = 0; i < text.size() && column + static_cast<int>(i) <= screen.Columns(); ++i) {
    screen.PutCell(screen.ActivePage(), row, column + static_cast<int>(i),
                   Cell{static_cast<uint8_t>(text[i]), attr});
  }
}

// Cuts or fills to exactly 12 characters.
std::string Padded(const std::string& name) {
  std::string text = name.substr(0, kNameWidth);
  text.resize(kNameWidth, ' ');
  return text;
}

// Files of another folder than this one (the last session's data folder)
// carry this mark after their name, and the row under the frame says
// which folder it is.
constexpr char kElsewhereMark = '*';

// `highlighted` must lie within 1 to the number of names, since it is used as an index unchecked.
// `paths` may be shorter than `names` or empty; such entries show their bare name and no mark.
void DrawList(Pc& pc, const std::vector<std::string>& names, const std::vector<std::string>& paths,
              int first, int highlighted) {
  auto folder_of = [&](int index) {
    return index >= 1 && index <= static_cast<int>(paths.size()) ? files::DirectoryPart(paths[index - 1])
                                                                 : std::string();
  };
  const std::string highlighted_path =
      static_cast<int>(paths.size()) >= highlighted ? paths[highlighted - 1] : std::string();
  const uint8_t a1 = ColourAttribute(7, 1), a2 = ColourAttribute(0, 7), a3 = ColourAttribute(7, 0),
                a4 = ColourAttribute(0, 7);
  const int n = static_cast<int>(names.size());
  PutText(pc, 7, 7, std::to_string(n) + " file(s) found", a1);
  PutText(pc, 19, 7, "Filename : ", a1);
  // The whole path, so that a name found in the data folder says so.
  std::string shown = highlighted_path.empty() ? Padded(names[highlighted - 1]) : highlighted_path;
  // Filled to 60 characters so that a shorter path wipes out the rest of the one shown before.
  shown.resize(std::max<size_t>(shown.size(), 60), ' ');
  PutText(pc, 19, 18, shown, a1);
  PutText(pc, 24, 5, "Use cursor keys to select file then press <ENTER>", a1);

  const std::string line(70, '\xC4');
  PutText(pc, 9, 6, "\xDA" + line + "\xBF", a4);
  PutText(pc, 17, 6, "\xC0" + line + "\xD9", a4);
  for (int row = 10; row <= 16; ++row) {
    PutText(pc, row, 6, "\xB3", a4);
    // Clearing the whole row also removes the marks of the previous draw, which stand outside the
    // 12 cells of a name.
    PutText(pc, row, 7, std::string(70, ' '), a2);
    PutText(pc, row, 77, "\xB3", a4);
  }
  std::string elsewhere;
  for (int slot = 0; slot < kNamesShown; ++slot) {
    const int index = first + slot;
    // Names run down a column first: slot 9 is in row 12 of the second column, at 22.
    const int row = 10 + slot % kNamesPerColumn;
    const int column = kNameColumns[slot / kNamesPerColumn];
    if (index > n) {
      PutText(pc, row, column, std::string(kNameWidth, ' '), a2);
    } else {
      PutText(pc, row, column, Padded(names[index - 1]), index == highlighted ? a3 : a2);
      // The same name may stand in both folders: say which one this is.
      const std::string folder = folder_of(index);
      if (!folder.empty()) {
        PutText(pc, row, column + kNameWidth, std::string(1, kElsewhereMark), a2);
        // The row under the frame has room for one folder, so the first marked name in sight
        // decides which is shown.
        if (elsewhere.empty()) elsewhere = folder;
      }
    }
  }
  std::string legend = elsewhere.empty() ? "" : std::string(1, kElsewhereMark) + " in " + elsewhere;
  // 67 characters and three dots fill the 70 columns inside the frame.
  if (legend.size() > 70) legend = legend.substr(0, 67) + "...";
  legend.resize(70, ' ');
  PutText(pc, 18, 7, legend, a1);
}

}  // namespace

uint8_t ColourAttribute(int foreground, int background) {
  // Builds a text-mode attribute byte: background in bits 4-6, foreground in bits 0-3, and bit 7
  // for foregrounds from 16 on. Foreground 23 on background 1 gives 16 + 7 + 128 = 151.
  int attr = (background & 7) * 16 + (foreground & 15);
  if (foreground >= 16) attr += 128;
  return static_cast<uint8_t>(attr);
}

PickerAnswer RunPicker(Pc& pc, const std::vector<std::string>& names,
                       const std::vector<std::string>& paths) {
  const int n = static_cast<int>(names.size());
  int first = 1, highlighted = 1;
  for (;;) {
    DrawList(pc, names, paths, first, highlighted);
    const std::string key = pc.Keys().Read();
    // Cursor and function keys arrive as a zero character followed by the scan code.
    if (key.size() == 2 && key[0] == '\0') {
      const int scan = static_cast<unsigned char>(key[1]);
      if (scan == kScanDown || scan == kScanRight) {
        // Right moves one column on and stops at the last name. With 40 names, Right from 33 gives
        // 40; that is 39 past `first` = 1, so the list scrolls to start at 8.
        highlighted = scan == kScanDown ? highlighted + 1 : highlighted + kNamesPerColumn;
        if (highlighted > n) highlighted = n;
        // Scroll a column at a time until the highlight is in sight.
        while (highlighted - first >= kNamesShown) first += kNamesPerColumn;
        continue;
      }
      if (scan == kScanUp || scan == kScanLeft) {
        if (scan == kScanUp) {
          if (highlighted > 1) --highlighted;
        } else if (highlighted > kNamesPerColumn) {
          highlighted -= kNamesPerColumn;
        } else {
          // Left within the first seven names goes to the very first. `first` moves in steps of 7
          // from 1, so scrolling back ends exactly at 1.
          highlighted = first = 1;
        }
        while (highlighted < first) first -= kNamesPerColumn;
        continue;
      }
      // Other extended keys end the picker with a negative code, so they cannot be mistaken for
      // characters: F1, scan code 59, gives -59.
      return {highlighted, -scan};
    }
    return {highlighted, key.empty() ? 0 : static_cast<unsigned char>(key[0])};
  }
}

std::vector<std::string> MatchingFiles(const std::string& pattern) {
  const files::SearchResult found = files::Search(pattern);
  if (found.status == files::SearchStatus::PathNotFound) throw FatalError("Path not found", pattern);
  if (found.status == files::SearchStatus::Failed) throw FatalError(found.message, pattern);
  std::vector<std::string> names;
  for (const files::DirEntry& entry : found.entries) {
    // Folders that match the pattern are left out. A search that finds nothing gives an empty
    // list, not an error.
    if (!entry.directory) names.push_back(entry.name);
  }
  return names;
}

std::optional<std::string> PickResultsFile(Pc& pc, const std::vector<std::string>& paths,
                                           const std::string& notice, const std::string& other_folder) {
  std::vector<std::string> names;
  for (const std::string& path : paths) names.push_back(files::NamePart(path));
  TextScreen& screen = pc.Text();
  screen.Color(7, 1);
  screen.Cls();
  screen.Locate(3, 5);
  screen.Print("ZANDRELL - REVIEW RESULTS");
  screen.Locate(4, 5);
  screen.Print(notice);
  if (names.empty()) {
    screen.Locate(7, 7);
    screen.Print("No RT files found in this directory" + (other_folder.empty() ? "" : " nor in " + other_folder));
    screen.Locate(9, 7);
    screen.Print("Press any key to quit ...");
    // A key typed earlier must not dismiss the message before it is read.
    pc.Keys().Flush();
    pc.Keys().Read();
    return std::nullopt;
  }
  // Continues the line DrawList writes on row 24, whose 49 characters from column 5 end at column
  // 53.
  screen.Locate(24, 54);
  screen.Print(", else <Esc> to Quit");
  const PickerAnswer answer = RunPicker(pc, names, paths);
  if (answer.key == 27) {
    screen.Locate(24, 5);
    // The 29 blanks bring the message to 70 characters, enough to cover both halves of the key
    // help on this row.
    screen.Print("Review of RT exam results aborted by user" + std::string(29, ' '));
    return std::nullopt;
  }
  screen.Locate(25, 1);
  // Any key that ends the picker, apart from Esc, takes the highlighted file.
  return paths[answer.index - 1];
}

}  // namespace velkor::review
