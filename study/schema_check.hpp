// Whether the tables already in a database are the ones this export writes:
// a database made by another layout is refused once, at the start, instead
// of every examination failing on it.
#pragma once

#include <string>
#include <vector>

#include "study/export_tables.hpp"

namespace velkor::study {

// One column of a table found in the database.
struct SchemaColumn {
  std::string table, column, type;
  bool key = false;  // part of the primary key
};

// FatalError naming the first difference (a key column missing, a column of
// another type, in or out of the key) between `present` and the export's
// tables there; `target` names the database. Otherwise the ALTER TABLE statements
// that add the columns an older layout lacks (empty in its old rows).
// Columns the export does not write (a newer layout's, the journals') are
// left alone.
std::vector<std::string> CheckSchema(const std::vector<SchemaColumn>& present, SqlDialect dialect,
                                     const std::string& target);

}  // namespace velkor::study
