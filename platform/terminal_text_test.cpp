/*
 * Checks the replacement of control characters directly, with a table of inputs and expected
 * outputs, and then through a transcript written to a temporary file and read back.
 */
#include "platform/terminal_text.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "platform/transcript.hpp"

namespace velkor {
namespace {

TEST(ForTerminal, ControlsOfEveryFormBecomeQuestionMarksAndTextStays) {
  struct Case {
    const char* what;
    std::string text;
    std::string shown;
  };
  // Some literals are split after \x9b because a hex escape takes in every hex digit that follows,
  // here the 2. In the overlong case nothing decodes, so E0 passes as a byte while 82 and 9B each
  // become '?'.
  const Case cases[] = {
      {"plain text", "File not found: DATA\\00042-1.DAT", "File not found: DATA\\00042-1.DAT"},
      {"C0 escape and bell", "a\x1b[2Jb\x07", "a?[2Jb?"},
      {"line end and DEL", "a\r\nb\x7f", "a??b?"},
      {"raw C1 CSI", "a\x9b" "2Jb", "a?2Jb"},
      {"raw C1 at both ends", "\x80x\x9f", "?x?"},
      {"UTF-8 C1 CSI", "a\xc2\x9b" "2Jb", "a?2Jb"},
      {"UTF-8 U+0080 and U+009F", "\xc2\x80\xc2\x9f", "??"},
      {"UTF-8 U+00A0 is no control", "\xc2\xa0", "\xc2\xa0"},
      {"letters of other scripts", "\xc3\xa9t\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x99\x82",
       "\xc3\xa9t\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x99\x82"},
      // 0x81 and 0x9B here are continuation bytes of real characters.
      {"continuation bytes in the C1 range", "\xc4\x81\xe2\x80\x9b", "\xc4\x81\xe2\x80\x9b"},
      {"a cut sequence", "\xc2", "\xc2"},
      {"a lead byte before a C1 byte", "\xe0\x9b", "\xe0?"},
      {"an overlong C1", "\xe0\x82\x9b", "\xe0??"},
      {"CP437 letters above the C1 range", "\xa0\xe9", "\xa0\xe9"},
  };
  // The label tells which row failed; the remaining rows still run.
  for (const Case& c : cases) EXPECT_EQ(ForTerminal(c.text), c.shown) << c.what;
}

// Tunes and key names in the transcript come from files; it is read with cat.
TEST(ForTerminal, TheTranscriptShowsNoControlCharactersOfTunesOrKeyNames) {
  char path[] = "/tmp/velkor-transcript-XXXXXX";
  // Creates the file under a unique name; the transcript opens it again by path, so this
  // descriptor is not needed.
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  {
    // The inner scope closes the transcript before its file is read.
    Transcript transcript(path);
    transcript.Line("tune T120 \x1b]0;x\x07 C");
    transcript.Screen("key \xc2\x9b" "2J", {"line"});
  }
  std::ifstream in(path);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  unlink(path);
  // The screen counter is raised before printing, so the first dump is number 1.
  EXPECT_EQ(text, "tune T120 ?]0;x? C\n--- screen 1: key ?2J ---\nline\n");
}

}  // namespace
}  // namespace velkor
