// What a scan found, gathered from the object tree and the catalog into
// plain values for the text and JSON reports.
//
// There is one entry per node of the object tree, in tree order; the node's
// item data (its catalog index) picks the catalog entry. Names are the
// objects' names without quoting or surrounding blanks; labels are the tree
// texts as shown; table columns come from the column descriptor without the
// key mark, and keyColumn from its key marker. lostPages repeats what the
// lost-page search of the scan found (recovery/lost_pages.h).
#ifndef SALVORAN_CLI_SCAN_REPORT_H_
#define SALVORAN_CLI_SCAN_REPORT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/scan_session.h"
#include "recovery/lost_pages.h"

namespace salvoran::cli {

struct TableEntry {
  int32_t catalogIndex = 0;
  std::string name;
  std::string label;
  uint32_t rootPage = 0;
  std::vector<std::string> columns;
  std::optional<int> keyColumn;
  std::string sql;
};

struct SchemaObjectEntry {
  int32_t catalogIndex = 0;
  std::string name;
  std::string label;
  std::string sql;
};

// The lost pages given back to one table, or those of lost_and_found
// (duplicates is 0 there).
struct LostPagesTableEntry {
  std::string name;
  uint64_t pages = 0;
  uint64_t rows = 0;        // rows given back, duplicates left out
  uint64_t duplicates = 0;  // rows left out because the table already had their rowid
};

// Table leaves no walk of a known tree reached. searched is false when the
// parser has no lost-page search or the scan ended before it ran; pages
// counts the lost pages that held rows (those of tables and of
// lost_and_found); indexPages the unreached pages of indexes, which hold no
// rows; schemaPages the lost pages whose schema records the scan read.
struct LostPagesEntry {
  bool searched = false;
  uint64_t pages = 0;
  std::vector<LostPagesTableEntry> tables;
  std::optional<LostPagesTableEntry> lostAndFound;
  uint64_t indexPages = 0;
  uint64_t schemaPages = 0;

  // Whether the search found any page at all.
  bool Found() const { return pages > 0 || indexPages > 0 || schemaPages > 0; }
};

struct ScanReport {
  std::string format;    // "sqlite3" or "sqlite2"
  std::string encoding;  // "utf-8", "utf-16le" or "utf-16be"
  uint64_t startOffset = 0;
  uint64_t pageSize = 0;
  uint64_t pageCount = 0;
  std::vector<TableEntry> tables;
  std::vector<SchemaObjectEntry> indexes;
  std::vector<SchemaObjectEntry> views;
  std::vector<SchemaObjectEntry> triggers;
  LostPagesEntry lostPages;
  std::vector<std::string> messages;  // every message box text shown
  bool complete = false;
};

ScanReport BuildScanReport(ScanSession& session);

LostPagesEntry MakeLostPagesEntry(const LostPagesReport& report);

// The identifier at the start of text with blanks and one level of quoting
// ("..", [..], `..`, '..') removed: ` "my t" (a)` gives my t.
std::string LeadingIdentifier(const std::string& text);

}  // namespace salvoran::cli

#endif  // SALVORAN_CLI_SCAN_REPORT_H_
