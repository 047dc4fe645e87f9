// The parts of the lost-page search that work on the catalog and the log
// rather than on pages, shared by the SQLite 3 and SQLite 2 parsers.
#ifndef SALVORAN_RECOVERY_LOST_PAGES_REPORT_H_
#define SALVORAN_RECOVERY_LOST_PAGES_REPORT_H_

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "recovery/catalog.h"
#include "recovery/lost_pages.h"
#include "recovery/owner_frame.h"

namespace salvoran {

// Moves the rows given to each table (by root page) into the catalog's
// report, pages in page order, rows sorted by rowid, without the rowids reachedRowids(root) (sorted)
// says the table's walk delivered, each named after its table.
void FileGivenRows(std::map<uint32_t, LostTableRows>&& given,
                   const std::function<std::vector<int64_t>(uint32_t root)>& reachedRowids,
                   RecoveredCatalog* catalog);

// Names the lost_and_found table and picks its root page (past the file's
// pageCount pages) so that neither clashes with a table of the catalog.
// Does nothing when no row went there.
void NameLostAndFound(uint64_t pageCount, RecoveredCatalog* catalog);

// Logs what the search found; nothing when it found no lost page.
void LogLostPages(const LostPagesReport& report, OwnerFrame& frame);

}  // namespace salvoran

#endif  // SALVORAN_RECOVERY_LOST_PAGES_REPORT_H_
