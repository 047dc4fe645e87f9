// Row counts from a guarded walk of the cell chains: every cell of a table
// tree with a rowid key is a row, on interior pages as on leaves. No payload
// is read. The rows of lost pages given back to the table, and those of
// lost_and_found, are counted from the lists the scan kept.
#include "sqlite2fmt/sqlite_ver2.h"
#include "sqlite2fmt/tree_walk.h"

namespace salvoran {

int64_t sqlite_ver2::CountTableRecords(const std::string&, int64_t page) {
  if (context_ == nullptr || !context_->reader) return rowCountAccumulator;
  const LostPagesReport& lost = catalog_.lostPages;
  if (lost.IsLostAndFound(static_cast<uint64_t>(page))) {
    rowCountAccumulator += static_cast<int64_t>(lost.lostAndFoundRows.size());
    return rowCountAccumulator;
  }
  if (page < 1 || static_cast<uint64_t>(page) > layout().pageCount) return rowCountAccumulator;
  const auto root = static_cast<uint32_t>(page);
  if (const LostTableRows* given = lost.RowsFor(root)) rowCountAccumulator += static_cast<int64_t>(given->rows.size());
  sqlite2::PageSource pages(*context_->reader, layout());
  sqlite2::TreeWalk walk(pages, root);
  sqlite2::WalkCell cell;
  while (walk.Next(&cell)) {
    if (cell.header.keySize == sqlite2::kRowidKeySize) ++rowCountAccumulator;
  }
  return rowCountAccumulator;
}

}  // namespace salvoran
