# Writes build_version.cpp with the commit the sources are at. Run at every
# build (cmake -P), it rewrites the file only when the commit changed, so
# an unchanged tree rebuilds nothing. Without git, or outside a clone, the
# version is "unknown"; VELKOR_VERSION, when given, wins.
#   cmake -DSOURCE_DIR=... -DOUTPUT=... [-DVELKOR_VERSION=...] -P build_version.cmake
set(version "${VELKOR_VERSION}")
if(version STREQUAL "")
  set(version "unknown")
  find_program(git_program git)
  if(git_program)
    # Sources unpacked inside some other clone must not take its commit.
    execute_process(COMMAND "${git_program}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
                    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE failed ERROR_QUIET)
    file(REAL_PATH "${SOURCE_DIR}" source_path)
    if(NOT failed)
      file(REAL_PATH "${top}" top)
    endif()
    if(NOT failed AND top STREQUAL source_path)
      execute_process(COMMAND "${git_program}" -C "${SOURCE_DIR}" rev-parse --verify HEAD
                      OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                      RESULT_VARIABLE failed ERROR_QUIET)
    else()
      set(failed 1)
    endif()
    if(NOT failed AND commit MATCHES "^[0-9a-f]+$")
      set(version "${commit}")
      # Changes not committed yet: the build is not that commit.
      execute_process(COMMAND "${git_program}" -C "${SOURCE_DIR}" status --porcelain
                              --untracked-files=no
                      OUTPUT_VARIABLE changes RESULT_VARIABLE failed ERROR_QUIET)
      if(NOT failed AND NOT changes STREQUAL "")
        set(version "${version}-dirty")
      endif()
    endif()
  endif()
endif()
string(REPLACE "\\" "\\\\" version "${version}")
string(REPLACE "\"" "\\\"" version "${version}")
set(text "// Made by build_version.cmake at build time.\n#include \"examiner/examination/build_version.hpp\"\n\nnamespace velkor {\n\nstd::string_view BuildVersion() { return \"${version}\"; }\n\n}  // namespace velkor\n")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
