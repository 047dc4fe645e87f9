/*
 * Decides where rows from unreached pages go. FitOf rates a page profile against one table
 * profile. ShapeIndex groups tables by stored field count, so Attribute tests only tables that are
 * wide enough, and it gives a page to a table only when exactly one table fits best. The rest of
 * the file names the lost_and_found table and picks its root page, so that neither clashes with a
 * real table, and removes rows whose rowid is repeated or already taken.
 */
#include "recovery/lost_pages.h"

#include <algorithm>
#include <unordered_set>

namespace salvoran {

namespace {

// Whether [low, high] overlaps one of the sorted, disjoint ranges.
bool OverlapsAnyRange(const std::vector<std::pair<int64_t, int64_t>>& ranges, int64_t low, int64_t high) {
  // The last range starting at or before high is the only one that can
  // reach into [low, high] from the left; one starting inside is found too.
  auto after = std::upper_bound(ranges.begin(), ranges.end(), std::make_pair(high, INT64_MAX));
  if (after == ranges.begin()) return false;
  const auto& candidate = *(after - 1);
  // The ranges are disjoint, so only this candidate can reach low. With ranges [1,10] and [20,30],
  // low 12 and high 18 give the candidate [1,10], which ends at 10, below 12, so there is no
  // overlap.
  return candidate.second >= low;
}

}  // namespace

ShapeFit FitOf(const PageProfile& page, const TableProfile& table) {
  if (page.records == 0 || page.indexPage != table.indexTree) return ShapeFit::None;
  // A page may hold fewer fields than the table stores, but never more, and a record with zero
  // fields fits nothing.
  if (page.maxFields > table.storedFields || page.minFields == 0) return ShapeFit::None;
  // Each field's class bits must lie within the classes the table allows at that position; fields
  // past either list are not checked.
  for (size_t f = 0; f < page.fieldClasses.size() && f < table.allowedClasses.size(); ++f) {
    if ((page.fieldClasses[f] & ~table.allowedClasses[f]) != 0) return ShapeFit::None;
  }
  if (table.indexTree || !page.hasRowids) return ShapeFit::Strong;
  const bool damaged = table.rootDamaged || table.walkDamaged;
  // With no reached rows there is no rowid span to compare, so only a damaged table can take the
  // page, and only weakly.
  if (!table.hasReachedRows) return damaged ? ShapeFit::Weak : ShapeFit::None;
  // Rowids already on reached leaves would collide with rows the table has.
  if (OverlapsAnyRange(table.reachedLeafRanges, page.minRowid, page.maxRowid)) return ShapeFit::None;
  // Example: span 1..1000 with reached leaves 1..400 and 601..1000; a page holding rowids 450..500
  // overlaps no leaf and is Strong.
  if (page.minRowid >= table.minRowid && page.maxRowid <= table.maxRowid) return ShapeFit::Strong;
  const bool inHole = std::any_of(table.holes.begin(), table.holes.end(), [&](const std::pair<int64_t, int64_t>& hole) {
    return page.minRowid >= hole.first && page.maxRowid <= hole.second;
  });
  if (inHole) return ShapeFit::Strong;
  return damaged ? ShapeFit::Weak : ShapeFit::None;
}

bool ShapeMatchesExactly(const PageProfile& page, const TableProfile& table) {
  return page.minFields == table.storedFields && page.maxFields == table.storedFields;
}

namespace {

// The best fit among the tables offered, and how many share its strength.
class BestFit {
 public:
  void Offer(const TableProfile* table, ShapeFit fit) {
    if (fit == ShapeFit::None || fit < fit_) return;
    if (fit > fit_) {
      fit_ = fit;
      table_ = table;
      // A stronger fit resets the tie count, so earlier weaker offers do not count against it.
      count_ = 0;
    }
    ++count_;
  }
  bool any() const { return count_ > 0; }
  // A tie at the best strength yields no winner, so the page goes to neither table.
  const TableProfile* winner() const { return count_ == 1 ? table_ : nullptr; }

 private:
  const TableProfile* table_ = nullptr;
  ShapeFit fit_ = ShapeFit::None;
  size_t count_ = 0;
};

}  // namespace

ShapeIndex::ShapeIndex(const std::vector<TableProfile>& tables) {
  size_t most = 0;
  for (const TableProfile& table : tables) most = std::max(most, table.storedFields);
  byFields_.resize(most + 1);
  // byFields_[n] points at the tables storing exactly n fields; tables must outlive the index.
  for (const TableProfile& table : tables) byFields_[table.storedFields].push_back(&table);
}

const TableProfile* ShapeIndex::Attribute(const PageProfile& page) const {
  if (page.maxFields >= byFields_.size()) return nullptr;
  // When every record has the same width, tables of exactly that width are tried first. If any of
  // them fits, their result stands even when tied, and wider tables are not tried.
  if (page.minFields == page.maxFields) {
    BestFit exact;
    for (const TableProfile* table : byFields_[page.maxFields]) exact.Offer(table, FitOf(page, *table));
    if (exact.any()) return exact.winner();
  }
  BestFit loose;
  for (size_t n = page.maxFields; n < byFields_.size(); ++n) {
    for (const TableProfile* table : byFields_[n]) loose.Offer(table, FitOf(page, *table));
  }
  return loose.winner();
}

const LostTableRows* LostPagesReport::RowsFor(uint64_t root) const {
  for (const LostTableRows& table : tables) {
    if (table.rootPage == root) return &table;
  }
  return nullptr;
}

std::string UniqueLostAndFoundName(const std::vector<std::string>& tableNames) {
  auto taken = [&](const std::string& name) {
    for (const std::string& existing : tableNames) {
      if (existing.size() != name.size()) continue;
      bool same = true;
      for (size_t i = 0; i < name.size() && same; ++i) {
        // Letters match regardless of case: "Lost_And_Found" is taken by "lost_and_found".
        same = (existing[i] | 0x20) == (name[i] | 0x20);
      }
      if (same) return true;
    }
    return false;
  };
  std::string name = "lost_and_found";
  // Each table name rules out at most one candidate, so this ends.
  for (size_t n = 2; taken(name); ++n) name = "lost_and_found_" + std::to_string(n);
  return name;
}

uint32_t UnusedRootPage(uint64_t pageCount, const std::vector<uint32_t>& tableRoots) {
  std::unordered_set<uint32_t> roots(tableRoots.begin(), tableRoots.end());
  // Past the last page; each root rules out at most one candidate.
  uint64_t candidate = std::min<uint64_t>(pageCount + 1, UINT32_MAX - tableRoots.size());
  while (roots.count(static_cast<uint32_t>(candidate)) > 0) ++candidate;
  return static_cast<uint32_t>(candidate);
}

std::string LostAndFoundStatement(const std::string& name, size_t fields) {
  std::string statement = "CREATE TABLE " + name + " (page INTEGER, cell INTEGER, row_id INTEGER";
  // With fields 2: (page INTEGER, cell INTEGER, row_id INTEGER, c1, c2).
  for (size_t f = 1; f <= fields; ++f) statement += ", c" + std::to_string(f);
  return statement + ")";
}

uint64_t SortAndDropTakenRowids(std::vector<LostRow>* rows, const std::vector<int64_t>& taken) {
  std::stable_sort(rows->begin(), rows->end(), [](const LostRow& a, const LostRow& b) {
    // Rows with a rowid come first, in rowid order; rows without one keep their order at the end.
    // stable_sort keeps the first-found copy of a repeated rowid first.
    if (a.hasRowid != b.hasRowid) return a.hasRowid;
    return a.hasRowid && a.rowid < b.rowid;
  });
  const size_t before = rows->size();
  std::vector<LostRow> kept;
  kept.reserve(rows->size());
  for (const LostRow& row : *rows) {
    if (row.hasRowid) {
      if (!kept.empty() && kept.back().hasRowid && kept.back().rowid == row.rowid) continue;
      // taken must be sorted for binary_search.
      if (std::binary_search(taken.begin(), taken.end(), row.rowid)) continue;
    }
    kept.push_back(row);
  }
  *rows = std::move(kept);
  // The number dropped, counting repeats and taken rowids together.
  return before - rows->size();
}

}  // namespace salvoran
