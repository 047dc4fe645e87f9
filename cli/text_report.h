// The scan report as text for a reader:
//
//   Format:       SQLite 3
//   Start offset: 0
//   Page size:    4096
//   Encoding:     utf-8
//   Page count:   3
//   Scan:         complete
//   Lost pages:   14
//
//   TABLES
//     [0]  t
//          columns: id (key), name
//   INDEXES
//     [0]  i ON t
//   VIEWS
//     (none)
//   ...
//   LOST PAGES
//     t: 12 pages, 987 rows given back
//     lost_and_found: 2 pages, 40 rows that fit no table
//
// Each object line shows its catalog index and its tree label as shown.
// "Lost pages" says "not searched" when the scan ran no lost-page search;
// the LOST PAGES section is there only when the search found pages.
#ifndef SALVORAN_CLI_TEXT_REPORT_H_
#define SALVORAN_CLI_TEXT_REPORT_H_

#include <string>

#include "cli/scan_report.h"

namespace salvoran::cli {

std::string ScanReportToText(const ScanReport& report);

// One line per table given lost pages, then lost_and_found, index pages and
// schema pages when there are any, each line starting with two blanks:
//   "  t: 12 pages, 987 rows given back, 3 rows it already had left out"
//   "  lost_and_found: 2 pages, 40 rows that fit no table"
//   "  index pages: 1 (they hold no rows)"
//   "  schema pages: 1 (their schema records were read)"
std::string LostPagesLines(const LostPagesEntry& lost);

}  // namespace salvoran::cli

#endif  // SALVORAN_CLI_TEXT_REPORT_H_
