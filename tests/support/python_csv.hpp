// CSV files as Python's csv module reads them, so that a test never reads
// what a program wrote the way that program writes it. Header only.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velkor::testing {

using CsvRecords = std::vector<std::vector<std::string>>;

// The records of the CSV file at `path` (header included), as the csv
// module splits them (strict, UTF-8). A failure of the module fails the
// test; so does a field holding the separators this passes them back with.
inline CsvRecords PythonCsvRecords(const std::string& path) {
  const std::string command =
      "python3 -c 'import csv,sys\n"
      "with open(sys.argv[1], newline=\"\", encoding=\"utf-8\") as f:\n"
      "  for r in csv.reader(f, strict=True):\n"
      "    assert not any(\"\\x1e\" in c or \"\\x1f\" in c for c in r)\n"
      "    sys.stdout.write(\"\\x1f\".join(r) + \"\\x1e\")' '" + path + "'";
  CsvRecords records;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "python3 could not be started";
    return records;
  }
  std::string text;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << "the csv module refused " << path;
  size_t at = 0;
  for (size_t end; (end = text.find('\x1e', at)) != std::string::npos; at = end + 1) {
    std::vector<std::string> fields;
    const std::string record = text.substr(at, end - at);
    size_t from = 0;
    for (size_t sep; (sep = record.find('\x1f', from)) != std::string::npos; from = sep + 1)
      fields.push_back(record.substr(from, sep - from));
    fields.push_back(record.substr(from));
    records.push_back(std::move(fields));
  }
  return records;
}

// The same for CSV text (written to a temporary file first).
inline CsvRecords PythonCsvRecordsOfText(const std::string& text) {
  static int serial = 0;
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("velkor-csv-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + ".csv");
  std::ofstream(path, std::ios::binary) << text;
  CsvRecords records = PythonCsvRecords(path.string());
  std::filesystem::remove(path);
  return records;
}

}  // namespace velkor::testing
