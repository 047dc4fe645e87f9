/*
 * Turns a ScanReport into text for a reader: a block of aligned fields, then one section per
 * object category, then the lost-page lines when the search found any. Each helper appends to one
 * output string, and ScanReportToText runs SanitizeUtf8 once over the whole text at the end.
 */
#include "cli/text_report.h"

#include "recovery/object_tree.h"
#include "recovery/text.h"

namespace salvoran::cli {

namespace {

// Pads the label with blanks to 14 characters so the values line up: "Format:" has 7 characters
// and gets 7 blanks. The longest label used here, "Start offset:", has 13.
void AppendField(std::string& out, const char* name, const std::string& value) {
  std::string label = std::string(name) + ":";
  label.resize(14, ' ');
  out += label + value + "\n";
}

// Catalog index 3 gives "  [3] "; table lines reuse its length to indent their columns line under
// the label.
std::string IndexPrefix(int32_t catalogIndex) { return "  [" + std::to_string(catalogIndex) + "] "; }

std::string ColumnList(const TableEntry& table) {
  std::string list;
  for (size_t i = 0; i < table.columns.size(); ++i) {
    if (i > 0) list += ", ";
    list += table.columns[i];
    // keyColumn is a position in columns: columns id and name with keyColumn 0 read "id (key),
    // name".
    if (table.keyColumn && static_cast<size_t>(*table.keyColumn) == i) list += " (key)";
  }
  // A table without columns shows "(none)", not an empty list.
  return list.empty() ? "(none)" : list;
}

void AppendCategoryTitle(std::string& out, const char* categoryText) {
  out += TrimWhitespace(categoryText) + "\n";
}

void AppendSchemaObjects(std::string& out, const char* categoryText,
                         const std::vector<SchemaObjectEntry>& objects) {
  AppendCategoryTitle(out, categoryText);
  if (objects.empty()) out += "  (none)\n";
  for (const SchemaObjectEntry& object : objects) {
    out += IndexPrefix(object.catalogIndex) + object.label + "\n";
  }
}

std::string LostPagesField(const LostPagesEntry& lost) {
  // Keeps a search that found nothing ("0") apart from one that never ran.
  return lost.searched ? std::to_string(lost.pages) : "not searched";
}

}  // namespace

std::string LostPagesLines(const LostPagesEntry& lost) {
  std::string out;
  for (const LostPagesTableEntry& table : lost.tables) {
    out += "  " + table.name + ": " + std::to_string(table.pages) + " pages, " + std::to_string(table.rows) +
           " rows given back";
    // The duplicates clause is written only when rows were left out.
    if (table.duplicates > 0) out += ", " + std::to_string(table.duplicates) + " rows it already had left out";
    out += "\n";
  }
  if (lost.lostAndFound) {
    out += "  " + lost.lostAndFound->name + ": " + std::to_string(lost.lostAndFound->pages) + " pages, " +
           std::to_string(lost.lostAndFound->rows) + " rows that fit no table\n";
  }
  if (lost.indexPages > 0) out += "  index pages: " + std::to_string(lost.indexPages) + " (they hold no rows)\n";
  if (lost.schemaPages > 0) {
    out += "  schema pages: " + std::to_string(lost.schemaPages) + " (their schema records were read)\n";
  }
  return out;
}

std::string ScanReportToText(const ScanReport& report) {
  std::string out;
  // Any format other than "sqlite2" is shown as SQLite 3.
  AppendField(out, "Format", report.format == "sqlite2" ? "SQLite 2" : "SQLite 3");
  AppendField(out, "Start offset", std::to_string(report.startOffset));
  AppendField(out, "Page size", std::to_string(report.pageSize));
  AppendField(out, "Encoding", report.encoding);
  AppendField(out, "Page count", std::to_string(report.pageCount));
  AppendField(out, "Scan", report.complete ? "complete" : "ended with errors");
  AppendField(out, "Lost pages", LostPagesField(report.lostPages));
  out += "\n";

  AppendCategoryTitle(out, kTablesText);
  if (report.tables.empty()) out += "  (none)\n";
  for (const TableEntry& table : report.tables) {
    std::string prefix = IndexPrefix(table.catalogIndex);
    out += prefix + table.label + "\n";
    out += std::string(prefix.size(), ' ') + "columns: " + ColumnList(table) + "\n";
  }
  AppendSchemaObjects(out, kIndexesText, report.indexes);
  AppendSchemaObjects(out, kViewsText, report.views);
  AppendSchemaObjects(out, kTriggersText, report.triggers);
  // Found() also counts index and schema pages, so this section can appear even when the "Lost
  // pages" field reads 0.
  if (report.lostPages.Found()) out += "LOST PAGES\n" + LostPagesLines(report.lostPages);
  return SanitizeUtf8(out);
}

}  // namespace salvoran::cli
