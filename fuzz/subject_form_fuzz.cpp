// The subject form and its field editor under any keys. Each input byte is
// one key: a named key (Enter, Esc, the cursor and editing keys, Alt-X, ...)
// or a character. The first byte picks the form (even) or one field edit
// (odd, the next four bytes giving the field's place and width).
#include <cstdlib>
#include <string>
#include <vector>

#include "common/errors.hpp"
#include "examiner/session/field_editor.hpp"
#include "examiner/session/subject_form.hpp"
#include "fuzz/fuzz_support.hpp"
#include "platform/key_names.hpp"

using namespace velkor;

namespace {

std::vector<ScriptKey> Keys(const uint8_t* data, size_t size) {
  static const std::vector<std::string> named = {
      keys::kEnter, keys::kEsc,  keys::kBackspace, keys::kTab,   keys::kUp,    keys::kDown,
      keys::kLeft,  keys::kRight, keys::kHome,     keys::kEnd,   keys::kPgUp,  keys::kPgDn,
      keys::kIns,   keys::kDel,  keys::kCtrlEnd,   keys::kAltX,  keys::F(1),   keys::F(10),
      ExtendedKey(15), ExtendedKey(115), ExtendedKey(116), std::string(1, '\x03'),
      std::string(1, '\0')};
  std::vector<ScriptKey> script;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t byte = data[i];
    // Bytes 0xE0 and up are the named keys; the rest type themselves.
    std::string key = byte >= 0xE0 ? named[(byte - 0xE0) % named.size()]
                                   : std::string(1, static_cast<char>(byte));
    script.push_back({key, KeyName(key), 0, false});
  }
  return script;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::EnterScratchFolder();
  fuzz::WriteFile("00042-1.DAT", "x");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const bool one_field = data[0] & 1;
  examiner::FieldPlace place;
  place.Row = 1 + data[1] % 25;
  place.Column = 1 + data[2] % 80;
  place.Width = data[3];
  place.Page = data[4] % 5;
  fuzz::FuzzPc pc(Keys(data + 5, size - 5), std::nullopt);
  examiner::ExaminerState state(pc, "");
  state.Head.DataDirectory = "./";
  for (int line : {29, 30, 32, 33}) state.BatteryTexts[line - 1] = "battery text";
  try {
    if (one_field) {
      const std::string text(static_cast<size_t>(data[1] % 8), 'x');
      const examiner::FieldEditResult result = examiner::EditField(pc, text, place);
      if (result.Status == examiner::FieldEditStatus::Done &&
          (result.Text.size() > static_cast<size_t>(place.Width) || result.Position < 1 ||
           result.Position > place.Width + 1))
        std::abort();
    } else {
      pc.Text().SetMode(80, false);
      const SubjectInfo subject = examiner::EnterSubjectInfo(state, {"00042-1.DAT", "DUMMY.DAT"});
      // What becomes a file name is name text, whatever was typed.
      if (!examiner::IsNameText(subject.Id)) std::abort();
      if (!subject.Visit.empty() && !examiner::IsNameText(subject.Visit)) std::abort();
    }
  } catch (const FatalError&) {
  } catch (const KeyScriptExhausted&) {
  } catch (const fuzz::ProgramExit&) {
  }
  return 0;
}
