/*
 * Compares the tables found in a database, column by column, with the ones the export writes. The
 * first conflict in a key or type throws through `refuse`, so the list of additions comes back
 * only when no table conflicts. Nothing is changed here: the caller runs the returned statements.
 */
#include "study/schema_check.hpp"

#include <algorithm>
#include <cctype>

#include "common/errors.hpp"

namespace velkor::study {
namespace {

std::string Lower(std::string text) {
  // The parameter is unsigned char because tolower is undefined for the negative values a plain
  // char may hold.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

std::vector<std::string> CheckSchema(const std::vector<SchemaColumn>& present, SqlDialect dialect,
                                     const std::string& target) {
  std::vector<std::string> additions;
  auto refuse = [&](const std::string& table, const std::string& what) {
    throw FatalError("The database holds tables of another layout (" + table + ": " + what + ")", target);
  };
  for (const TableSchema& table : DatabaseTables()) {
    // A table not there yet is made as the export's.
    if (std::none_of(present.begin(), present.end(), [&](const SchemaColumn& c) { return c.table == table.name; }))
      continue;
    for (size_t i = 0; i < table.columns.size(); ++i) {
      const Column& column = table.columns[i];
      const auto found = std::find_if(present.begin(), present.end(), [&](const SchemaColumn& c) {
        return c.table == table.name && c.column == column.name;
      });
      // The key columns stand first in a table: with key_columns 2, columns 0 and 1 are the key. A
      // missing one is refused, since only columns outside the key are added later.
      const bool key = static_cast<int>(i) < table.key_columns;
      if (found == present.end() && key) refuse(table.name, "no column " + column.name);
      if (found == present.end()) {
        additions.push_back("ALTER TABLE " + SqlName(table.name) + " ADD COLUMN " + SqlName(column.name) + " " +
                            SqlType(column.type, dialect));
        continue;
      }
      const std::string type = Lower(SqlType(column.type, dialect));
      if (Lower(found->type) != type) refuse(table.name, column.name + " is " + Lower(found->type) + ", not " + type);
      if (found->key != key) refuse(table.name, column.name + (key ? " is not in the key" : " is in the key"));
    }
    // The loop above walks the export's columns, so it misses a key column the export does not
    // know; this one walks the database's.
    for (const SchemaColumn& c : present) {
      if (c.table != table.name || !c.key) continue;
      const auto end = table.columns.begin() + table.key_columns;
      if (std::none_of(table.columns.begin(), end, [&](const Column& k) { return k.name == c.column; }))
        refuse(table.name, c.column + " is in the key");
    }
  }
  return additions;
}

}  // namespace velkor::study
