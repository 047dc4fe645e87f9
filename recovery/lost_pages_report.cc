/*
 * Files the rows a lost-page search gave back into the catalog's report and logs the outcome,
 * touching catalog entries only, never pages. Given rows are filed first, lost_and_found is named
 * once its rows are known, and the finished report is logged last.
 */
#include "recovery/lost_pages_report.h"

#include <algorithm>
#include <string>
#include <utility>

namespace salvoran {

void FileGivenRows(std::map<uint32_t, LostTableRows>&& given,
                   const std::function<std::vector<int64_t>(uint32_t root)>& reachedRowids,
                   RecoveredCatalog* catalog) {
  for (auto& [root, rows] : given) {
    std::sort(rows.pages.begin(), rows.pages.end());
    // The caller supplies each root's reached rowids; lost rows repeating one, or an earlier lost
    // row, are dropped and counted as duplicates.
    rows.duplicates = SortAndDropTakenRowids(&rows.rows, reachedRowids(root));
    // No break: if several catalog tables share this root, the last one's name wins; with none,
    // the name stays as it came.
    for (const TableDetails& details : catalog->tableDetails) {
      if (details.rootPage == root) rows.tableName = details.name;
    }
    catalog->lostPages.tables.push_back(std::move(rows));
  }
  // The entries were moved out, so the map is emptied rather than left holding moved-from values.
  given.clear();
}

void NameLostAndFound(uint64_t pageCount, RecoveredCatalog* catalog) {
  LostPagesReport& report = catalog->lostPages;
  if (report.lostAndFoundRows.empty()) return;
  std::vector<std::string> names;
  std::vector<uint32_t> roots;
  for (const TableDetails& details : catalog->tableDetails) {
    names.push_back(details.name);
    roots.push_back(details.rootPage);
  }
  report.lostAndFoundName = UniqueLostAndFoundName(names);
  report.lostAndFoundRoot = UnusedRootPage(pageCount, roots);
}

void LogLostPages(const LostPagesReport& report, OwnerFrame& frame) {
  // Index pages alone still get logged, and the first line then reports zero lost pages.
  if (report.lostPages == 0 && report.indexPages == 0) return;
  frame.LogLine(std::to_string(report.lostPages) + " lost pages found");
  for (const LostTableRows& table : report.tables) {
    std::string line = std::to_string(table.pages.size()) + " lost pages attributed to table " + table.tableName +
                       ": " + std::to_string(table.rows.size()) + " rows";
    if (table.duplicates > 0) {
      line += " (" + std::to_string(table.duplicates) + " rows it already had are not added again)";
    }
    frame.LogLine(line);
  }
  if (!report.lostAndFoundRows.empty()) {
    frame.LogLine(std::to_string(report.lostAndFoundRows.size()) + " rows of " +
                  std::to_string(report.lostAndFoundPages.size()) + " lost pages went to " + report.lostAndFoundName);
  }
  if (report.indexPages > 0) {
    frame.LogLine(std::to_string(report.indexPages) + " unreached pages belong to indexes; they hold no rows");
  }
}

}  // namespace salvoran
