/*
 * Turns the text of a key script into a list of key presses, or into an error naming the first bad
 * line. ParseKeyScript takes one line at a time and lets its first word choose the branch;
 * CharacterKey makes keys of typed characters, and KeyFromName resolves named ones. Waits are
 * added up and handed to the next key. An error ends the parse, and the keys gathered so far are
 * not returned.
 */
#include "platform/key_script.hpp"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <optional>

#include "platform/cp437.hpp"
#include "platform/key_names.hpp"

namespace velkor {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Also drops a carriage return, so scripts with CRLF line ends parse the same.
std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

// A key for one character of the script's UTF-8 text at `at`, as the
// terminal gives it: ASCII as it stands, any other character as its CP437
// byte. `length` gets the character's length; a problem is set when the
// bytes are no UTF-8 character or the code page lacks the character.
std::optional<ScriptKey> CharacterKey(std::string_view text, size_t at, size_t& length,
                                      std::string& problem) {
  const auto first = static_cast<unsigned char>(text[at]);
  if (first < 0x80) {
    length = 1;
    std::string key(1, static_cast<char>(first));
    return ScriptKey{key, KeyName(key)};
  }
  char32_t code_point = 0;
  length = Utf8SequenceAt(text, at, code_point);
  if (length == 0) {
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", first);
    problem = std::string("the byte ") + byte + " is not UTF-8 text";
    return std::nullopt;
  }
  const std::string character(text.substr(at, length));
  const std::optional<uint8_t> cp437 = UnicodeToCp437(code_point);
  if (!cp437) {
    char number[16];
    std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(code_point));
    problem = "'" + character + "' (" + number + ") is no key: code page 437 has no such character";
    return std::nullopt;
  }
  return ScriptKey{std::string(1, static_cast<char>(*cp437)), character};
}

// Cuts a comment: "#" at the start or after a blank.
std::string_view CutComment(std::string_view s) {
  // A "#" inside a word is kept: "a#b" stays whole, while "a #b" becomes "a " and the caller trims
  // the blank.
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == '#' && (i == 0 || IsBlank(s[i - 1]))) return s.substr(0, i);
  return s;
}

}  // namespace

std::variant<std::vector<ScriptKey>, KeyScriptError> ParseKeyScript(std::string_view text) {
  std::vector<ScriptKey> keys;
  // The sum of the waits since the last key; a wait with no key after it has no effect.
  int64_t pending_wait = 0;
  int line_number = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Counted before blank and comment lines are skipped, so an error gives the true place in the
    // script.
    ++line_number;
    std::string_view line = TrimLeft(TrimRight(raw));
    auto fail = [&](std::string problem) {
      return KeyScriptError{line_number, std::string(TrimRight(raw)), std::move(problem)};
    };
    if (line.empty() || line.front() == '#') continue;
    size_t word_end = 0;
    while (word_end < line.size() && !IsBlank(line[word_end])) ++word_end;
    std::string_view word = line.substr(0, word_end);
    std::string_view rest = TrimLeft(line.substr(word_end));
    bool read_only = false;
    // "read" only sets a flag and the next word takes its place, so the branches below serve both
    // forms. A bare "read" leaves an empty word and fails here.
    if (word == "read") {
      read_only = true;
      word_end = 0;
      while (word_end < rest.size() && !IsBlank(rest[word_end])) ++word_end;
      word = rest.substr(0, word_end);
      rest = TrimLeft(rest.substr(word_end));
      if (word != "text" && word != "key") return fail("read must be followed by text or key");
    }
    if (word == "text") {
      // Blanks at either end are lost, so a leading or trailing space has to be given as "key
      // Space".
      std::string_view chars = TrimRight(CutComment(rest));
      if (chars.empty()) return fail("text needs the characters to type");
      for (size_t at = 0, length = 0; at < chars.size(); at += length) {
        std::string problem;
        std::optional<ScriptKey> key = CharacterKey(chars, at, length, problem);
        if (!key) return fail(problem);
        key->wait_ms = pending_wait;
        key->read_only = read_only;
        keys.push_back(*key);
        pending_wait = 0;
      }
    } else if (word == "key") {
      size_t arg_end = 0;
      while (arg_end < rest.size() && !IsBlank(rest[arg_end])) ++arg_end;
      std::string_view name = rest.substr(0, arg_end);
      // Only what follows the name is searched for a comment, so "key #" still names a key.
      // front() is reached only when something is left, never on an empty view.
      if (!TrimLeft(CutComment(rest.substr(arg_end))).empty() &&
          TrimLeft(rest.substr(arg_end)).front() != '#')
        return fail("one key name per key line");
      if (name.empty()) return fail("key needs a key name");
      // Must come before KeyFromName, which takes any single byte as its own name and would let a
      // stray non-ASCII byte through.
      if (static_cast<unsigned char>(name.front()) >= 0x80) {
        // One character other than ASCII, typed as the terminal would.
        size_t length = 0;
        std::string problem;
        std::optional<ScriptKey> key = CharacterKey(name, 0, length, problem);
        if (!key) return fail(problem);
        // Longer names go on to KeyFromName: two accented letters are 4 bytes against a length of
        // 2, and end as an unknown name.
        if (length == name.size()) {
          key->wait_ms = pending_wait;
          key->read_only = read_only;
          keys.push_back(*key);
          pending_wait = 0;
          continue;
        }
      }
      auto key = KeyFromName(name);
      if (!key) return fail("unknown key name '" + std::string(name) + "'");
      // The recorded name is looked up from the key, not copied from the script: "key escape" is
      // recorded as "Esc".
      keys.push_back({*key, KeyName(*key), pending_wait, read_only});
      pending_wait = 0;
    } else if (word == "wait") {
      std::string_view number = TrimRight(CutComment(rest));
      int64_t ms = -1;
      // from_chars stops at the first character that does not fit, so ptr must reach the end:
      // "1.5" stops at the point. "-5" does parse, and the ms < 0 test rejects it.
      auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), ms);
      if (number.empty() || ec != std::errc{} || ptr != number.data() + number.size() || ms < 0)
        return fail("wait needs a whole number of milliseconds");
      pending_wait += ms;
    } else {
      return fail("unknown item '" + std::string(word) + "' (expected text, key or wait)");
    }
  }
  return keys;
}

}  // namespace velkor
