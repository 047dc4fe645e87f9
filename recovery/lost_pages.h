// Rows the walks no longer reach, and the tables they belong to.
//
// A lost page is a leaf page no walk of a known tree reached and that is
// neither on the free list, a pointer-map page nor an overflow page of a
// reached row. Each lost page is attributed to one table by the clues the
// file still has, strongest first:
//   1. structure: the tree the interior pages above it lead up to (child
//      pointers, reached or not, then the pointer map), see PageMap;
//   2. shape, when the structure says nothing: the number of fields of its
//      records, their storage classes against the declared affinities of the
//      table's columns, and the rowid range of the table's reached rows.
// A page is attributed by shape only when exactly one table fits (see
// ShapeIndex::Attribute); what fits none, or several, goes to lost_and_found.
//
// The format-specific code builds the profiles and the map; the rules here
// know nothing of page layouts.
#ifndef SALVORAN_RECOVERY_LOST_PAGES_H_
#define SALVORAN_RECOVERY_LOST_PAGES_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace salvoran {

// Storage classes of a field, as bits of a mask.
enum StorageClassBit : uint8_t {
  kClassNull = 1,
  kClassInteger = 2,
  kClassReal = 4,
  kClassText = 8,
  kClassBlob = 16,
};
constexpr uint8_t kAnyClass = kClassNull | kClassInteger | kClassReal | kClassText | kClassBlob;

// What the records of one lost page look like.
struct PageProfile {
  uint32_t page = 0;
  bool indexPage = false;  // a page of an index b-tree (WITHOUT ROWID rows)
  size_t records = 0;      // records that could be decoded
  size_t minFields = 0;
  size_t maxFields = 0;
  bool hasRowids = false;
  int64_t minRowid = 0;
  int64_t maxRowid = 0;
  std::vector<uint8_t> fieldClasses;  // per field: the classes seen (maxFields entries)
};

// What the records of a known table may look like.
struct TableProfile {
  uint32_t rootPage = 0;
  bool indexTree = false;      // WITHOUT ROWID: rows in an index b-tree
  size_t storedFields = 0;     // fields a full record of the table has
  std::vector<uint8_t> allowedClasses;  // per stored field
  bool rootDamaged = false;    // the walk could not even read the root page
  // The walk met damage below the root: a child it could not enter, a page
  // of another tree, cells that hold no row. Its reached rows may then not
  // span the table's rowids.
  bool walkDamaged = false;
  bool hasReachedRows = false;
  int64_t minRowid = 0;        // of the rows the walk reached
  int64_t maxRowid = 0;
  // The first and last rowid of every reached leaf page, sorted.
  std::vector<std::pair<int64_t, int64_t>> reachedLeafRanges;
  // The key ranges of the child slots of reached interior pages whose
  // child the walk could not enter (zeroed, out of the file, met before).
  std::vector<std::pair<int64_t, int64_t>> holes;
};

// How well the page's records fit as rows of the table.
//   None: the kind of tree differs, a record has more fields than the table
//     stores (fewer is fine: rows written before ADD COLUMN), a field holds
//     a storage class its column cannot hold, or (rowid tables) the page's
//     rowids overlap a reached leaf page's range.
//   Strong: the page's rowids lie inside the span of the table's reached
//     rows or inside one of its holes: a lost leaf fills a gap the walk left.
//   Weak: they lie outside, but the walk was damaged, so the ends of the
//     table may be what it lost. A table whose walk reached no rows fits
//     weakly only when its root or walk was damaged.
// Index-tree pages and pages without rowids fit Strong when the classes do.
enum class ShapeFit { None, Weak, Strong };
ShapeFit FitOf(const PageProfile& page, const TableProfile& table);
// Every record has exactly the table's number of stored fields.
bool ShapeMatchesExactly(const PageProfile& page, const TableProfile& table);

// Attributes pages by shape. The one table that fits the page clearly, or
// nullptr. Tables whose field count the page matches exactly are asked
// first, the others only when none of those fits. Among the tables asked,
// the page goes to the single strong fit, or, when none fits strongly, to
// the single weak fit; two fits of the best strength leave it to nobody.
class ShapeIndex {
 public:
  explicit ShapeIndex(const std::vector<TableProfile>& tables);
  const TableProfile* Attribute(const PageProfile& page) const;

 private:
  // byFields_[n]: the tables storing n fields, so that a page's exact
  // matches are looked up directly.
  std::vector<std::vector<const TableProfile*>> byFields_;
};

// One row on a lost page: where it is, and its rowid.
struct LostRow {
  uint32_t page = 0;
  uint32_t cell = 0;
  bool hasRowid = false;
  int64_t rowid = 0;
};

// The lost rows given back to one table, in rowid order, none with a rowid
// the table's reached rows (or an earlier lost row) already have.
struct LostTableRows {
  uint32_t rootPage = 0;
  std::string tableName;
  std::vector<uint32_t> pages;
  std::vector<LostRow> rows;
  uint64_t duplicates = 0;  // lost rows left out because their rowid was already there
};

// Everything the lost-page search found, kept in the catalog.
struct LostPagesReport {
  bool searched = false;
  uint64_t lostPages = 0;
  std::vector<LostTableRows> tables;
  // The rows no known table takes; they are listed as the table
  // lostAndFoundName, whose catalog entry has the root page
  // lostAndFoundRoot (a number no page of the file has).
  std::string lostAndFoundName;
  uint32_t lostAndFoundRoot = 0;
  size_t lostAndFoundFields = 0;  // the most fields of any of its records
  std::vector<uint32_t> lostAndFoundPages;
  std::vector<LostRow> lostAndFoundRows;
  uint64_t indexPages = 0;        // lost pages that belong to an index, not to a table
  uint64_t schemaPages = 0;       // lost pages that held schema records

  bool IsLostAndFound(uint64_t root) const { return lostAndFoundRoot != 0 && root == lostAndFoundRoot; }
  // The rows given back to the table with this root; nullptr when none.
  const LostTableRows* RowsFor(uint64_t root) const;
};

// The name lost_and_found, or lost_and_found_2, _3, ... when a table of
// the file already has it.
std::string UniqueLostAndFoundName(const std::vector<std::string>& tableNames);

// A page number no page of the file and no table of the catalog has.
uint32_t UnusedRootPage(uint64_t pageCount, const std::vector<uint32_t>& tableRoots);

// The CREATE TABLE statement of lost_and_found: page, cell, row_id, then
// c1 .. cN without a declared type (so every value keeps its class).
std::string LostAndFoundStatement(const std::string& name, size_t fields);

// Sorts rows by rowid (rows without one keep their order after them) and
// drops those whose rowid is in `taken` or came earlier; returns how many
// were dropped. `taken` must be sorted.
uint64_t SortAndDropTakenRowids(std::vector<LostRow>* rows, const std::vector<int64_t>& taken);

}  // namespace salvoran

#endif  // SALVORAN_RECOVERY_LOST_PAGES_H_
