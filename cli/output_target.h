// The kinds of database `salvoran-cli recover --to` can write, in one table
// so that a new kind is one enum value and one row.
#ifndef SALVORAN_CLI_OUTPUT_TARGET_H_
#define SALVORAN_CLI_OUTPUT_TARGET_H_

#include <array>
#include <cstdint>
#include <string>

#include "recovery/recovery_context.h"

namespace salvoran::cli {

enum class OutputTarget { Sqlite3, Sqlite2, Access };

struct OutputTargetInfo {
  OutputTarget target;
  const char* name;           // the value of --to
  const char* description;    // for --help
  int32_t onlyForFormat;      // the input format it needs; kFormatNone: any
  // The extension the output's name gets in place of the input's (".mdb"),
  // or nullptr when the output keeps the input's name: an SQLite output of
  // shop.db is Repaired_shop.db, an Access one Repaired_shop.mdb.
  const char* extension;
};

// The first row is the default.
inline constexpr std::array<OutputTargetInfo, 3> kOutputTargets = {{
    {OutputTarget::Sqlite3, "sqlite3", "an SQLite 3 database", kFormatNone, nullptr},
    {OutputTarget::Sqlite2, "sqlite2", "an SQLite 2 database (SQLite 2 input only)", kFormatSqlite2, nullptr},
    {OutputTarget::Access, "mdb", "an Access .mdb database, tables only", kFormatNone, ".mdb"},
}};

// The row of a --to name; the default row for a name not in the table.
const OutputTargetInfo& InfoOf(const std::string& name);

// "sqlite3 (an SQLite 3 database), sqlite2 (...)" for the help text.
std::string OutputTargetHelp();

// Where a save of `input` into this kind goes. output is the --output path
// (empty: none given): it is kept as it is, except that a kind with an
// extension appends it unless output already ends in it (any letter case).
// Without --output: Repaired_<name> beside the input, its extension (the
// part of the file name after the last dot, a leading dot excepted)
// replaced by the kind's own when the kind has one.
std::string OutputPathFor(const OutputTargetInfo& info, const std::string& input, const std::string& output);

}  // namespace salvoran::cli

#endif  // SALVORAN_CLI_OUTPUT_TARGET_H_
