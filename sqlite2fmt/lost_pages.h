// The lost-page search of the SQLite 2 parser, run at the end of the scan.
//
// Nothing in an SQLite 2 page says what it is, so one pass over every page
// tells its apparent kind from its cells: a table page has cells with a
// 4-byte key (rowids rising along the chain) and data; an index page has
// cells without data; a leaf has no child pointers, an interior page has
// them all; every cell lies inside the page and the chain neither loops
// nor leaves the cell area. The same pass records, for every
// page, an interior page (reached or not, not on the free list) that names
// it as a child. Then the free list is claimed and every known tree is
// walked (the schema from page 2, each table and index root the schema
// records name), claiming its pages and the overflow pages of its cells;
// the walks share one record of entered pages, so each page is entered
// once in all.
//
// Table pages nobody claimed are lost pages; interior ones too, since in
// SQLite 2 interior cells carry rows:
//   - those that hold schema records (below a reached schema page, or
//     holding only five-field records of type table/index/view/trigger,
//     at least one with a CREATE statement) are read by the scan like any
//     schema page, in rowid order, and the trees of the objects they add
//     are walked in turn;
//   - the others are attributed to a table (see recovery/lost_pages.h): a
//     lost page and the lost pages below it form one group, attributed
//     together by the tree its top page hangs from, or else by the shape of
//     all their records; the rows no table takes are listed as the extra
//     table lost_and_found.
// Index pages nobody claimed hold no rows; they are counted and left.
// Free-list pages keep old deleted content and are never lost pages.
//
// Rows given back to a table are delivered after the rows its own walk
// reached, in rowid order, without the rowids that walk already delivered.
// A lost row's cell is its position in its page's cell chain.
#ifndef SALVORAN_SQLITE2FMT_LOST_PAGES_H_
#define SALVORAN_SQLITE2FMT_LOST_PAGES_H_

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "recovery/lost_pages.h"
#include "recovery/value.h"
#include "sqlite2fmt/pages.h"
#include "sqlite2fmt/row_record.h"
#include "sqlite2fmt/tree_walk.h"

namespace salvoran {
class sqlite_ver2;
}

namespace salvoran::sqlite2 {

// Reads one cell of a lost page that holds schema records, as the scan
// reads a cell of the schema walk.
using SchemaCellReader = std::function<void(const PageSource& pages, const WalkCell& cell)>;

// Runs the search and fills parser.catalog().lostPages, adding the
// lost_and_found table to the catalog when some rows belong to no table.
// Logs what it found; logs nothing when there are no lost pages.
void FindLostPages(sqlite_ver2& parser, const SchemaCellReader& readSchemaCell);

// The offset of the cell at position `index` of the page's cell chain; 0
// when the chain is shorter.
uint16_t ChainCellOffset(std::span<const uint8_t> page, ByteOrder order, uint32_t index);

// A lost_and_found row: page number, cell index, rowid, then the record's
// fields as texts (NULL stays NULL), padded with NULL to columnCount.
std::vector<Value> LostAndFoundValues(const LostRow& row, const RowRecord& record, size_t columnCount);

}  // namespace salvoran::sqlite2

#endif  // SALVORAN_SQLITE2FMT_LOST_PAGES_H_
