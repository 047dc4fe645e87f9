// The lost-page search of the SQLite 3 parser, run at the end of the scan.
//
// One pass over every page records its type and the child pointers of
// interior pages (reached or not); the free list and, in auto-vacuum files,
// the pointer map are read; then every known tree is walked (the schema,
// each table and index root the schema names), claiming its pages and the
// overflow pages of its cells. Table leaves (and index leaves, when the
// file has WITHOUT ROWID tables) that nobody claimed are lost pages:
//   - those that hold schema records (below the schema's interior pages, or
//     five-field records of type table/index/view/trigger whose text begins
//     with CREATE) are read by the scan like any schema leaf, and the trees
//     of the tables they add are walked in turn;
//   - the others are attributed to a table (see recovery/lost_pages.h) and
//     kept in the catalog's lostPages; the rows no table takes are listed as
//     the extra table lost_and_found.
// Rows given back to a table are delivered after the rows its own walk
// reached, in rowid order, without the rowids that walk already delivered.
#ifndef SALVORAN_SQLITE3FMT_LOST_PAGES_H_
#define SALVORAN_SQLITE3FMT_LOST_PAGES_H_

#include <functional>
#include <vector>

#include "recovery/lost_pages.h"
#include "recovery/value.h"
#include "sqlite3fmt/btree.h"
#include "sqlite3fmt/btree_walk.h"

namespace salvoran {
class sqlite_ver3;
}

namespace salvoran::sqlite3 {

// Reads the cells of a lost page that holds schema records, as the scan
// reads a schema leaf.
using SchemaLeafReader = std::function<void(const PageSource& pages, const WalkStep& leaf)>;

// Runs the search and fills parser.catalog().lostPages, adding the
// lost_and_found table to the catalog when some rows belong to no table.
// Logs what it found; logs nothing when there are no lost pages.
void FindLostPages(sqlite_ver3& parser, TextEncoding encoding, const SchemaLeafReader& readSchemaLeaf);

// A lost_and_found row: page number, cell index, rowid (NULL on index
// pages), then the record's fields, padded with NULL to columnCount.
std::vector<Value> LostAndFoundValues(const LostRow& row, std::vector<Value>&& fields, size_t columnCount);

}  // namespace salvoran::sqlite3

#endif  // SALVORAN_SQLITE3FMT_LOST_PAGES_H_
