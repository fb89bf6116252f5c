// The locale's character set, asked of the C library: POSIX only (the
// Windows console takes UTF-16 whatever the locale).
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>

#include "platform/terminal/terminal_charset.hpp"

namespace velkor {

TerminalLocale TerminalLocaleFromEnvironment() {
  std::string name;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    if (const char* value = std::getenv(variable); value && *value) {
      name = value;
      break;
    }
  }
  TerminalLocale found;
  if (locale_t locale = newlocale(LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(nullptr))) {
    found.codeset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
  } else {
    // Not installed here; the terminal is most likely set as its name says
    // ("fr_FR.ISO-8859-1", "de_DE.UTF-8@euro").
    const size_t dot = name.find('.');
    if (dot != std::string::npos) found.codeset = name.substr(dot + 1, name.find('@', dot) - dot - 1);
    if (found.codeset.empty()) found.codeset = "ANSI_X3.4-1968";
  }
  found.charset = CharsetOfCodeset(found.codeset);
  return found;
}

}  // namespace velkor
