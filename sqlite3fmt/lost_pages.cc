/*
 * Finds b-tree pages of an SQLite 3 file that no tree walk reaches, and assigns their rows to
 * tables or to a lost-and-found table. A LostPageSearch fills one PageMap in a fixed order: each
 * page's type and first-named parent, then the free list, the pointer map, and walks of the schema
 * tree and of every root the catalog or schema records name. The walks claim tree and overflow
 * pages for their root. Unreached schema leaves are passed to the caller's reader, and any roots
 * they add are walked too. Remaining unreached leaves are profiled and matched to a table by
 * structural owner or by shape; rows that match no table are added to a lost-and-found table in
 * the catalog.
 */
#include "sqlite3fmt/lost_pages.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include "recovery/messages.h"
#include "recovery/lost_pages_report.h"
#include "recovery/page_map.h"
#include "recovery/text.h"
#include "sqlite3fmt/record.h"
#include "sqlite3fmt/sqlite_ver3.h"
#include "sqlite3fmt/table_definition.h"
#include "sqlite3fmt/table_shape.h"

namespace salvoran::sqlite3 {

namespace {

// The schema tree is rooted at page 1.
constexpr uint32_t kSchemaRoot = 1;
// Page-by-page loops test for a stop only every 4096 pages, so a stop request is seen without an
// atomic load per page.
constexpr uint64_t kPagesBetweenStopTests = 4096;

// Each class is a bit, so the classes seen in one field position can be OR-ed together.
uint8_t ClassOf(const Value& value) {
  switch (value.type) {
    case ValueType::Null:
      return kClassNull;
    case ValueType::Integer:
      return kClassInteger;
    case ValueType::Real:
      return kClassReal;
    case ValueType::Text:
      return kClassText;
    case ValueType::Blob:
      return kClassBlob;
  }
  return kClassNull;
}

// The classes a column of this declared type can hold, by SQLite's affinity
// rules: a TEXT column turns numbers into text; the others keep any class.
uint8_t AllowedClasses(const std::string& declaredType) {
  const std::string type = ToUpperAscii(declaredType);
  auto has = [&](const char* word) { return type.find(word) != std::string::npos; };
  // INT is tested before the text words, so a declared type containing both, such as "BIGINT
  // CHAR", allows any class.
  if (has("INT")) return kAnyClass;
  if (has("CHAR") || has("CLOB") || has("TEXT")) return kClassNull | kClassText | kClassBlob;
  // Every other type, including an empty one, allows any class.
  return kAnyClass;
}

bool IsInteriorType(uint8_t type) { return type == kTableInterior || type == kIndexInterior; }

// A decoded cell of a lost or reached page.
struct CellRecord {
  bool ok = false;
  Cell cell;
  DecodedRecord record;
};

class LostPageSearch {
 public:
  LostPageSearch(sqlite_ver3& parser, TextEncoding encoding)
      : parser_(parser),
        context_(*parser.context()),
        frame_(*parser.frame()),
        catalog_(parser.catalog()),
        pages_(*context_.reader, parser.layout()),
        encoding_(encoding),
        map_(parser.layout().pageCount) {}

  void Run(const SchemaLeafReader& readSchemaLeaf);

 private:
  // What a tree's walk found. rootDamaged means the root page is not a b-tree page or was already
  // claimed, so no walk was made. walkDamaged means a cell failed, a page was skipped or a page
  // was cross-linked. leafRanges holds the lowest and highest rowid of each reached leaf, and
  // holes holds the key ranges under skipped children.
  struct TreeFacts {
    bool indexTree = false;
    bool rootDamaged = false;
    bool walkDamaged = false;
    bool hasRows = false;
    int64_t minRowid = 0;
    int64_t maxRowid = 0;
    std::vector<std::pair<int64_t, int64_t>> leafRanges;
    std::vector<std::pair<int64_t, int64_t>> holes;
  };

  bool Stopped() const { return context_.stopRequested.load(); }
  void ReadPageTypesAndChildren();
  void ReadFreeList();
  void ReadPointerMap();
  void WalkTree(uint32_t root);
  void FindHoles(uint32_t root, const std::vector<uint32_t>& visited,
                 const std::set<std::pair<uint32_t, uint32_t>>& skipped, TreeFacts* facts) const;
  void ClaimOverflow(const Cell& cell, uint32_t owner);
  void WalkKnownRoots();
  void CollectSchemaRoots(uint32_t page);
  bool ReadLostSchemaPages(const SchemaLeafReader& readSchemaLeaf);
  bool LooksLikeSchemaPage(uint32_t page);
  CellRecord ReadCell(const PageRef& page, const PageHeader& header, size_t index, bool withRecord) const;
  PageProfile ProfileOf(uint32_t page, std::vector<LostRow>* rows) const;
  std::vector<TableProfile> TableProfiles() const;
  void Attribute();
  std::vector<int64_t> ReachedRowids(uint32_t root) const;
  void AddLostAndFoundTable();

  sqlite_ver3& parser_;
  RecoveryContext& context_;
  OwnerFrame& frame_;
  RecoveredCatalog& catalog_;
  PageSource pages_;
  TextEncoding encoding_;
  PageMap map_;
  std::map<uint32_t, TreeFacts> trees_;  // every tree walked, by root
  std::set<uint32_t> indexRoots_;        // roots of indexes (not tables)
  std::set<uint32_t> pendingRoots_;      // roots named by schema records, not walked yet
  // Set for a WITHOUT ROWID table in the catalog, or for an index-shaped tree that no index names.
  // Only then does Attribute consider unreached index leaves.
  bool hasWithoutRowid_ = false;
};

// Only the first interior page to name a child becomes its parent. A page naming itself is
// ignored.
void LostPageSearch::ReadPageTypesAndChildren() {
  for (uint64_t n = 1; n <= map_.pageCount(); ++n) {
    if (n % kPagesBetweenStopTests == 0 && Stopped()) return;
    PageRef page = pages_.Page(n);
    PageHeader header;
    if (page.empty() || !ParsePageHeader(page.bytes(), n, &header)) continue;
    map_.at(n).type = header.type;
    if (!IsInteriorType(header.type)) continue;
    auto name = [&](uint32_t child) {
      if (map_.Contains(child) && child != n && map_.at(child).parent == 0) {
        map_.at(child).parent = static_cast<uint32_t>(n);
      }
    };
    const size_t cells = CellsInPage(page.bytes(), header);
    for (size_t i = 0; i < cells; ++i) {
      const uint32_t offset = CellOffset(page.bytes(), header, i);
      // The left child of an interior cell is its first 4 bytes, so those bytes must lie within
      // the page.
      if (offset != 0 && offset + 4 <= page.size()) name(Get32(page.data() + offset));
    }
    name(header.rightChild);
  }
}

void LostPageSearch::ReadFreeList() {
  PageRef first = pages_.Page(1);
  // Bytes 32 to 35 of page 1 hold the first trunk page. A trunk holds its next trunk at byte 0, a
  // leaf count at byte 4 and leaf numbers from byte 8, and perTrunk caps that count.
  if (first.size() < 40) return;
  uint32_t trunk = Get32(first.data() + 32);
  const size_t perTrunk = (parser_.layout().usableSize - 8) / 4;
  // Each trunk is claimed once, so a looping chain ends.
  while (map_.Contains(trunk) && map_.Claim(trunk, PageUse::FreeList, 0)) {
    PageRef page = pages_.Page(trunk);
    if (page.size() < 8) break;
    const size_t leaves = std::min<size_t>(Get32(page.data() + 4), perTrunk);
    for (size_t i = 0; i < leaves && 8 + 4 * i + 4 <= page.size(); ++i) {
      map_.Claim(Get32(page.data() + 8 + 4 * i), PageUse::FreeList, 0);
    }
    trunk = Get32(page.data());
  }
}

void LostPageSearch::ReadPointerMap() {
  PageRef first = pages_.Page(1);
  // A nonzero field at byte 52 means the file has pointer-map pages.
  if (first.size() < 56 || Get32(first.data() + 52) == 0) return;
  const uint64_t entriesPerPage = parser_.layout().usableSize / 5;
  if (entriesPerPage == 0) return;
  // The first map page is page 2, and each map page covers the entriesPerPage pages after it. With
  // usable size 4096 (819 entries), the map pages are 2, 822, 1642 and so on.
  for (uint64_t mapPage = 2; mapPage <= map_.pageCount(); mapPage += entriesPerPage + 1) {
    PageRef page = pages_.Page(mapPage);
    if (page.empty()) break;
    map_.at(mapPage).use = PageUse::PointerMap;
    map_.at(mapPage).owner = 0;
    for (uint64_t i = 0; i < entriesPerPage && mapPage + 1 + i <= map_.pageCount(); ++i) {
      // Each 5-byte entry is a type byte followed by a 4-byte parent page number.
      const uint8_t* entry = page.data() + 5 * i;
      // Type 5: a b-tree page that is not a root, with its parent.
      if (entry[0] == 5) map_.at(mapPage + 1 + i).mapParent = Get32(entry + 1);
    }
  }
}

// Without withRecord only the cell fields are parsed. With it, the whole payload including
// overflow is gathered and decoded.
CellRecord LostPageSearch::ReadCell(const PageRef& page, const PageHeader& header, size_t index,
                                    bool withRecord) const {
  CellRecord result;
  const uint32_t offset = CellOffset(page.bytes(), header, index);
  if (offset == 0) return result;
  if (!ParseCell(page.bytes(), header.type, offset, parser_.layout().usableSize, &result.cell)) return result;
  result.ok = true;
  if (withRecord) {
    Payload payload = GatherPayload(pages_, result.cell);
    result.record = DecodeRecord(payload.bytes);
    result.ok = !result.record.values.empty();
  }
  return result;
}

void LostPageSearch::ClaimOverflow(const Cell& cell, uint32_t owner) {
  // The chain length is ceil((payloadSize - local) / chunk). A payload of 5000 with 908 local
  // bytes and a chunk of 4092 spans one overflow page.
  if (cell.firstOverflow == 0 || cell.payloadSize <= cell.local.size()) return;
  const uint64_t chunk = parser_.layout().usableSize - 4;
  uint64_t remaining = (cell.payloadSize - cell.local.size() + chunk - 1) / chunk;
  uint32_t next = cell.firstOverflow;
  // A page claimed before ends the chain: loops cannot run on.
  while (remaining-- > 0 && map_.Claim(next, PageUse::Overflow, owner)) {
    PageRef page = pages_.Page(next);
    if (page.size() < 4) break;
    next = Get32(page.data());
  }
}

void LostPageSearch::WalkTree(uint32_t root) {
  // Each root is walked once. A root page that is not a b-tree page, or that another use already
  // holds, is recorded as damaged and not walked.
  if (trees_.count(root) > 0 || !map_.Contains(root)) return;
  TreeFacts& facts = trees_[root];
  const uint8_t rootType = map_.at(root).type;
  facts.indexTree = rootType == kIndexLeaf || rootType == kIndexInterior;
  facts.rootDamaged = !IsBtreePageType(rootType) || map_.at(root).use != PageUse::Unreached;
  if (facts.rootDamaged) return;
  BtreeWalk walk(pages_, root, facts.indexTree);
  walk.SetStopTest([this] { return Stopped(); });
  std::set<std::pair<uint32_t, uint32_t>> skipped;  // (parent, child) the walk did not enter
  // Every issue is kept as the (parent, page) pair that was not followed; FindHoles turns these
  // into key ranges.
  walk.SetIssueHandler([&](WalkIssue, uint32_t page, uint32_t parent) { skipped.emplace(parent, page); });
  WalkStep step;
  const uint8_t leafType = facts.indexTree ? kIndexLeaf : kTableLeaf;
  const uint8_t interiorType = facts.indexTree ? kIndexInterior : kTableInterior;
  size_t claimed = 0;
  // Claims the pages the walk has entered since the last call, keeping its place in claimed. Only
  // pages of this tree's own leaf or interior type are claimed.
  auto claimVisited = [&] {
    const std::vector<uint32_t>& visited = walk.visitedPages();
    for (; claimed < visited.size(); ++claimed) {
      const uint32_t page = visited[claimed];
      const uint8_t type = map_.at(page).type;
      if (type != leafType && type != interiorType) continue;
      // A page another tree holds is a cross-link, not part of this table.
      if (!map_.Claim(page, PageUse::Tree, root) && map_.at(page).owner != root) facts.walkDamaged = true;
    }
  };
  while (walk.Next(&step)) {
    claimVisited();
    // Interior steps are read only to claim their cell's overflow pages. Index interior cells
    // carry payloads.
    if (step.interiorCell >= 0) {
      CellRecord cell = ReadCell(step.page, step.header, static_cast<size_t>(step.interiorCell), false);
      if (cell.ok) ClaimOverflow(cell.cell, root);
      continue;
    }
    const size_t cells = CellsInPage(step.page.bytes(), step.header);
    bool first = true;
    std::pair<int64_t, int64_t> range;
    for (size_t i = 0; i < cells; ++i) {
      CellRecord cell = ReadCell(step.page, step.header, i, false);
      if (!cell.ok) {
        facts.walkDamaged = true;
        continue;
      }
      ClaimOverflow(cell.cell, root);
      if (facts.indexTree) continue;
      // Every record has a header of at least one byte: an empty payload is
      // an interior page read as a leaf, or garbage, not a row.
      if (cell.cell.payloadSize == 0) {
        facts.walkDamaged = true;
        continue;
      }
      const int64_t rowid = cell.cell.rowid;
      if (first) range = {rowid, rowid};
      range.first = std::min(range.first, rowid);
      range.second = std::max(range.second, rowid);
      first = false;
    }
    // Pages without a usable row, and every page of an index tree, add no rowid range.
    if (first || facts.indexTree) continue;
    facts.leafRanges.push_back(range);
    facts.minRowid = facts.hasRows ? std::min(facts.minRowid, range.first) : range.first;
    facts.maxRowid = facts.hasRows ? std::max(facts.maxRowid, range.second) : range.second;
    facts.hasRows = true;
  }
  // Claims the pages entered after the last step the loop saw.
  claimVisited();
  if (!skipped.empty()) facts.walkDamaged = true;
  std::sort(facts.leafRanges.begin(), facts.leafRanges.end());
  // Holes are worked out only for table trees, and only when some child was skipped.
  if (!facts.indexTree && !skipped.empty()) FindHoles(root, walk.visitedPages(), skipped, &facts);
}

// Takes each table interior page of this tree that the walk reached, and gives each skipped child
// its key range. With cell rowids 10 and 20 and every child skipped, the holes are (INT64_MIN,
// 10), (11, 20) and (21, INT64_MAX).
void LostPageSearch::FindHoles(uint32_t root, const std::vector<uint32_t>& visited,
                               const std::set<std::pair<uint32_t, uint32_t>>& skipped, TreeFacts* facts) const {
  for (uint32_t page : visited) {
    const PageEntry& entry = map_.at(page);
    if (entry.type != kTableInterior || entry.use != PageUse::Tree || entry.owner != root) continue;
    PageRef bytes = pages_.Page(page);
    PageHeader header;
    if (!ParsePageHeader(bytes.bytes(), page, &header)) continue;
    const size_t cells = CellsInPage(bytes.bytes(), header);
    // Child i holds the keys above key i-1 up to key i; the right-most
    // child those above the last key.
    int64_t low = INT64_MIN;
    for (size_t i = 0; i < cells; ++i) {
      CellRecord cell = ReadCell(bytes, header, i, false);
      if (!cell.ok) continue;
      if (skipped.count({page, cell.cell.leftChild}) > 0) facts->holes.emplace_back(low, cell.cell.rowid);
      // Saturating at INT64_MAX keeps rowid + 1 from overflowing.
      low = cell.cell.rowid == INT64_MAX ? INT64_MAX : cell.cell.rowid + 1;
    }
    if (skipped.count({page, header.rightChild}) > 0) facts->holes.emplace_back(low, INT64_MAX);
  }
}

// Reads the type and root page of every record on a schema leaf, so that
// the trees of indexes (and of tables the catalog could not take) are known.
void LostPageSearch::CollectSchemaRoots(uint32_t page) {
  PageRef bytes = pages_.Page(page);
  PageHeader header;
  if (bytes.empty() || !ParsePageHeader(bytes.bytes(), page, &header) || header.type != kTableLeaf) return;
  const size_t cells = CellsInPage(bytes.bytes(), header);
  for (size_t i = 0; i < cells; ++i) {
    CellRecord cell = ReadCell(bytes, header, i, true);
    // A schema record's fields are type, name, table name, root page and SQL, so field 3 is the
    // root.
    if (!cell.ok || cell.record.values.size() < 4) continue;
    const Value& kind = cell.record.values[0];
    const Value& root = cell.record.values[3];
    if (kind.type != ValueType::Text || root.type != ValueType::Integer) continue;
    if (root.integer < 1 || !map_.Contains(static_cast<uint64_t>(root.integer))) continue;
    const std::string type = ToUpperAscii(TextToUtf8(kind.bytes, encoding_));
    const auto rootPage = static_cast<uint32_t>(root.integer);
    if (type == "INDEX") indexRoots_.insert(rootPage);
    if (type == "INDEX" || type == "TABLE") pendingRoots_.insert(rootPage);
  }
}

void LostPageSearch::WalkKnownRoots() {
  for (const TableDetails& table : catalog_.tableDetails) {
    if (table.withoutRowid) hasWithoutRowid_ = true;
    if (table.rootPage != 0) pendingRoots_.insert(table.rootPage);
  }
  for (const SchemaObjectDetails& index : catalog_.indexDetails) {
    if (index.rootPage == 0) continue;
    indexRoots_.insert(index.rootPage);
    pendingRoots_.insert(index.rootPage);
  }
  // Swapping empties pendingRoots_, so a later call walks only roots added since; WalkTree skips
  // roots already walked in any case.
  std::set<uint32_t> roots;
  roots.swap(pendingRoots_);
  for (uint32_t root : roots) {
    if (Stopped()) return;
    WalkTree(root);
  }
  for (const auto& [root, facts] : trees_) {
    // An index-shaped tree that no index owns is taken to be a WITHOUT ROWID table.
    if (facts.indexTree && indexRoots_.count(root) == 0) hasWithoutRowid_ = true;
  }
}

// Decides on the first cell that decodes. It needs 5 fields, a type of table, index, view or
// trigger, and SQL that starts with CREATE once trimmed. A page with no decodable cell is
// rejected.
bool LostPageSearch::LooksLikeSchemaPage(uint32_t page) {
  PageRef bytes = pages_.Page(page);
  PageHeader header;
  if (bytes.empty() || !ParsePageHeader(bytes.bytes(), page, &header) || header.type != kTableLeaf) return false;
  const size_t cells = CellsInPage(bytes.bytes(), header);
  for (size_t i = 0; i < cells; ++i) {
    CellRecord cell = ReadCell(bytes, header, i, true);
    if (!cell.ok) continue;
    const std::vector<Value>& fields = cell.record.values;
    if (fields.size() != 5 || fields[0].type != ValueType::Text || fields[4].type != ValueType::Text) return false;
    const std::string type = ToUpperAscii(TextToUtf8(fields[0].bytes, encoding_));
    if (type != "TABLE" && type != "INDEX" && type != "VIEW" && type != "TRIGGER") return false;
    const std::string sql = TrimWhitespace(TextToUtf8(fields[4].bytes, encoding_));
    return StartsWithIgnoreCaseAscii(sql, "CREATE");
  }
  return false;
}

bool LostPageSearch::ReadLostSchemaPages(const SchemaLeafReader& readSchemaLeaf) {
  const std::vector<uint32_t> owners = map_.ResolveOwners();
  const size_t tablesBefore = catalog_.tableDetails.size();
  const size_t indexesBefore = catalog_.indexDetails.size();
  bool found = false;
  for (uint64_t n = 1; n <= map_.pageCount(); ++n) {
    const PageEntry& entry = map_.at(n);
    if (entry.use != PageUse::Unreached || entry.type != kTableLeaf) continue;
    const auto page = static_cast<uint32_t>(n);
    // A page is taken when its resolved owner is the schema root, or when it has no owner and
    // looks like a schema page.
    if (owners[n] != kSchemaRoot && (owners[n] != 0 || !LooksLikeSchemaPage(page))) continue;
    PageRef bytes = pages_.Page(n);
    PageHeader header;
    if (!ParsePageHeader(bytes.bytes(), n, &header)) continue;
    // Claiming the page for the schema keeps Attribute from treating it as a lost data page.
    map_.Claim(n, PageUse::Tree, kSchemaRoot);
    frame_.LogLine("Schema records are read from page " + std::to_string(n) + ", which no walk reached");
    // interiorCell -1 marks the step as a whole leaf page.
    readSchemaLeaf(pages_, WalkStep{page, bytes, header, -1});
    CollectSchemaRoots(page);
    ++catalog_.lostPages.schemaPages;
    found = true;
  }
  // Tables and indexes that the reader added become pending roots; Run then walks them when this
  // returns true.
  for (size_t t = tablesBefore; t < catalog_.tableDetails.size(); ++t) {
    if (catalog_.tableDetails[t].withoutRowid) hasWithoutRowid_ = true;
    pendingRoots_.insert(catalog_.tableDetails[t].rootPage);
  }
  for (size_t i = indexesBefore; i < catalog_.indexDetails.size(); ++i) {
    indexRoots_.insert(catalog_.indexDetails[i].rootPage);
    pendingRoots_.insert(catalog_.indexDetails[i].rootPage);
  }
  return found;
}

// Collects, over the cells that decode, the range of field counts, the OR of the classes seen in
// each field position and, on table leaves, the rowid range. Rows are appended only when rows is
// non-null.
PageProfile LostPageSearch::ProfileOf(uint32_t page, std::vector<LostRow>* rows) const {
  PageProfile profile;
  profile.page = page;
  PageRef bytes = pages_.Page(page);
  PageHeader header;
  if (bytes.empty() || !ParsePageHeader(bytes.bytes(), page, &header)) return profile;
  profile.indexPage = header.type == kIndexLeaf;
  const size_t cells = CellsInPage(bytes.bytes(), header);
  for (size_t i = 0; i < cells; ++i) {
    CellRecord cell = ReadCell(bytes, header, i, true);
    if (!cell.ok) continue;
    const std::vector<Value>& fields = cell.record.values;
    if (profile.records == 0) {
      profile.minFields = profile.maxFields = fields.size();
    } else {
      profile.minFields = std::min(profile.minFields, fields.size());
      profile.maxFields = std::max(profile.maxFields, fields.size());
    }
    if (profile.fieldClasses.size() < fields.size()) profile.fieldClasses.resize(fields.size(), 0);
    for (size_t f = 0; f < fields.size(); ++f) profile.fieldClasses[f] |= ClassOf(fields[f]);
    // Rows from index leaves have no rowid.
    LostRow row{page, static_cast<uint32_t>(i), !profile.indexPage, cell.cell.rowid};
    if (row.hasRowid) {
      profile.minRowid = profile.hasRowids ? std::min(profile.minRowid, row.rowid) : row.rowid;
      profile.maxRowid = profile.hasRowids ? std::max(profile.maxRowid, row.rowid) : row.rowid;
      profile.hasRowids = true;
    }
    ++profile.records;
    if (rows != nullptr) rows->push_back(row);
  }
  return profile;
}

// Builds one profile per distinct walked table root, skipping the lost-and-found table.
std::vector<TableProfile> LostPageSearch::TableProfiles() const {
  std::vector<TableProfile> profiles;
  std::set<uint32_t> seen;
  for (size_t t = 0; t < catalog_.tableDetails.size(); ++t) {
    const TableDetails& details = catalog_.tableDetails[t];
    const uint32_t root = details.rootPage;
    if (catalog_.lostPages.IsLostAndFound(root) || !seen.insert(root).second) continue;
    auto facts = trees_.find(root);
    if (facts == trees_.end()) continue;
    const ParsedDescriptor descriptor = t < catalog_.columnDescriptors.size()
                                            ? ParseColumnDescriptor(catalog_.columnDescriptors[t])
                                            : ParsedDescriptor{};
    const int columnCount = details.columns.empty() ? static_cast<int>(descriptor.columns.size())
                                                    : static_cast<int>(details.columns.size());
    TableShape shape = ShapeOfTable(catalog_, root, columnCount, descriptor.keyMarker);
    TableProfile profile;
    profile.rootPage = root;
    // With a damaged root the tree was never walked, so its kind comes from the catalog's
    // withoutRowid flag.
    profile.indexTree = facts->second.rootDamaged ? details.withoutRowid : facts->second.indexTree;
    profile.storedFields = shape.fieldColumn.size();
    for (int column : shape.fieldColumn) {
      uint8_t allowed = kAnyClass;
      if (column >= 0 && static_cast<size_t>(column) < details.columns.size()) {
        allowed = AllowedClasses(details.columns[static_cast<size_t>(column)].declaredType);
      }
      // The rowid alias is stored as NULL; its value is the row's key.
      if (!profile.indexTree && column == shape.keyColumn) allowed = kClassNull;
      profile.allowedClasses.push_back(allowed);
    }
    profile.rootDamaged = facts->second.rootDamaged;
    profile.walkDamaged = facts->second.walkDamaged;
    profile.hasReachedRows = facts->second.hasRows;
    profile.minRowid = facts->second.minRowid;
    profile.maxRowid = facts->second.maxRowid;
    profile.reachedLeafRanges = facts->second.leafRanges;
    profile.holes = facts->second.holes;
    profiles.push_back(std::move(profile));
  }
  return profiles;
}

// Walks the tree again to list its reached rowids in sorted order. It gives an empty list for
// index trees and damaged roots.
std::vector<int64_t> LostPageSearch::ReachedRowids(uint32_t root) const {
  std::vector<int64_t> rowids;
  auto facts = trees_.find(root);
  if (facts == trees_.end() || facts->second.rootDamaged || facts->second.indexTree) return rowids;
  BtreeWalk walk(pages_, root, false);
  WalkStep step;
  while (walk.Next(&step)) {
    const size_t cells = CellsInPage(step.page.bytes(), step.header);
    for (size_t i = 0; i < cells; ++i) {
      CellRecord cell = ReadCell(step.page, step.header, i, false);
      if (cell.ok) rowids.push_back(cell.cell.rowid);
    }
  }
  std::sort(rowids.begin(), rowids.end());
  return rowids;
}

void LostPageSearch::Attribute() {
  LostPagesReport& report = catalog_.lostPages;
  const std::vector<uint32_t> owners = map_.ResolveOwners();
  const std::vector<TableProfile> profiles = TableProfiles();
  const ShapeIndex shapes(profiles);
  std::unordered_map<uint32_t, const TableProfile*> byRoot;
  for (const TableProfile& profile : profiles) byRoot[profile.rootPage] = &profile;
  std::map<uint32_t, LostTableRows> given;

  for (uint64_t n = 1; n <= map_.pageCount(); ++n) {
    if (n % kPagesBetweenStopTests == 0 && Stopped()) return;
    const PageEntry& entry = map_.at(n);
    if (entry.use != PageUse::Unreached) continue;
    // Index leaves are considered only when some WITHOUT ROWID table exists; otherwise they could
    // belong only to indexes.
    if (entry.type != kTableLeaf && !(entry.type == kIndexLeaf && hasWithoutRowid_)) continue;
    const auto page = static_cast<uint32_t>(n);
    const uint32_t owner = owners[n];
    // Pages whose owner is an index are counted, but their rows are not given to any table.
    if (owner != 0 && indexRoots_.count(owner) > 0) {
      ++report.indexPages;
      continue;
    }
    std::vector<LostRow> rows;
    const PageProfile profile = ProfileOf(page, &rows);
    if (profile.records == 0) continue;
    ++report.lostPages;
    const TableProfile* table = nullptr;
    auto structural = byRoot.find(owner);
    // A structural owner is used only when its tree kind matches the page's kind; otherwise the
    // best match comes from the shape index.
    if (owner != 0 && structural != byRoot.end() && structural->second->indexTree == profile.indexPage) {
      table = structural->second;
    } else {
      table = shapes.Attribute(profile);
    }
    if (table == nullptr) {
      report.lostAndFoundPages.push_back(page);
      report.lostAndFoundFields = std::max(report.lostAndFoundFields, profile.maxFields);
      report.lostAndFoundRows.insert(report.lostAndFoundRows.end(), rows.begin(), rows.end());
      continue;
    }
    LostTableRows& target = given[table->rootPage];
    target.rootPage = table->rootPage;
    target.pages.push_back(page);
    target.rows.insert(target.rows.end(), rows.begin(), rows.end());
  }

  // Reached rowids come through the lambda, one tree walk per root asked for, rather than being
  // kept for every tree.
  FileGivenRows(std::move(given), [this](uint32_t root) { return ReachedRowids(root); }, &catalog_);
}

void LostPageSearch::AddLostAndFoundTable() {
  LostPagesReport& report = catalog_.lostPages;
  if (report.lostAndFoundRows.empty()) return;
  // The catalog gains a lost-and-found table only when at least one row matched no table.
  NameLostAndFound(map_.pageCount(), &catalog_);
  const std::string statement = LostAndFoundStatement(report.lostAndFoundName, report.lostAndFoundFields);
  TableDefinition definition;
  if (!ParseTableDefinition(statement, 0, &definition)) return;
  TableDetails details;
  details.name = report.lostAndFoundName;
  details.statement = statement;
  details.rootPage = report.lostAndFoundRoot;
  for (const std::string& column : definition.columns) {
    ColumnInfo info;
    info.name = column;
    // The three leading columns, page, cell and row_id, are declared INTEGER; the remaining
    // columns get no declared type.
    info.declaredType = column == "page" || column == "cell" || column == "row_id" ? "INTEGER" : "";
    details.columns.push_back(std::move(info));
  }
  // These catalog vectors are parallel, so each must gain one entry for the new table, with
  // tableDetails last.
  catalog_.columnDescriptors.push_back(definition.Descriptor(report.lostAndFoundRoot));
  catalog_.tableSql.push_back(std::move(definition.statement));
  catalog_.accessTableSql.push_back(std::move(definition.accessStatement));
  catalog_.tableColumnTypes.push_back(std::move(definition.columnTypes));
  catalog_.tableDetails.push_back(std::move(details));
}

// The order matters. The free list and pointer map are claimed before any walk, so a root found
// among them counts as damaged. The schema tree is walked before its leaves are scanned for roots.
// Attribution runs only after every known tree has claimed its pages.
void LostPageSearch::Run(const SchemaLeafReader& readSchemaLeaf) {
  catalog_.lostPages = LostPagesReport();
  catalog_.lostPages.searched = true;
  if (map_.pageCount() == 0) return;
  ReadPageTypesAndChildren();
  ReadFreeList();
  ReadPointerMap();
  WalkTree(kSchemaRoot);
  for (uint64_t n = 1; n <= map_.pageCount(); ++n) {
    // Only leaves the schema walk claimed are scanned here. Unreached schema leaves are left to
    // ReadLostSchemaPages.
    if (map_.at(n).use == PageUse::Tree && map_.at(n).owner == kSchemaRoot) {
      CollectSchemaRoots(static_cast<uint32_t>(n));
    }
  }
  WalkKnownRoots();
  if (Stopped()) return;
  if (ReadLostSchemaPages(readSchemaLeaf)) WalkKnownRoots();
  if (Stopped()) return;
  Attribute();
  AddLostAndFoundTable();
  LogLostPages(catalog_.lostPages, frame_);
}

}  // namespace

void FindLostPages(sqlite_ver3& parser, TextEncoding encoding, const SchemaLeafReader& readSchemaLeaf) {
  // Without a context, a frame, a reader or a page size, nothing is searched and the catalog is
  // left untouched.
  if (parser.context() == nullptr || parser.frame() == nullptr || !parser.context()->reader) return;
  if (parser.layout().pageSize == 0) return;
  LostPageSearch search(parser, encoding);
  search.Run(readSchemaLeaf);
}

// Builds a lost-and-found row: page, cell, then the rowid or NULL, then the fields. The result is
// resized to columnCount but never below 3. With 2 fields and columnCount 6, the five values gain
// one default-constructed value; a smaller columnCount cuts fields off the end.
std::vector<Value> LostAndFoundValues(const LostRow& row, std::vector<Value>&& fields, size_t columnCount) {
  std::vector<Value> values;
  values.reserve(std::max(columnCount, fields.size() + 3));
  values.push_back(Value::Integer(row.page));
  values.push_back(Value::Integer(row.cell));
  values.push_back(row.hasRowid ? Value::Integer(row.rowid) : Value::Null());
  for (Value& field : fields) values.push_back(std::move(field));
  values.resize(std::max(columnCount, size_t{3}));
  return values;
}

}  // namespace salvoran::sqlite3
