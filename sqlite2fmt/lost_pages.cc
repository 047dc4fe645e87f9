#include "sqlite2fmt/lost_pages.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include "recovery/lost_pages_report.h"
#include "recovery/page_map.h"
#include "recovery/text.h"
#include "sqlite2fmt/schema_statements.h"
#include "sqlite2fmt/sqlite_ver2.h"

namespace salvoran::sqlite2 {

namespace {

constexpr uint64_t kPagesBetweenStopTests = 4096;
// Page 1 fields of the free list.
constexpr uint32_t kFreeListHeadOffset = 52;
constexpr uint32_t kTrunkMaxLeaves = 254;
// An index key holds at least one field ("a" and its zero) and the rowid.
constexpr uint32_t kMinIndexKeySize = 6;

// The apparent kind of a page, kept as the page map's type.
enum PageKind : uint8_t {
  kNotTree = 0,  // not a readable b-tree page: zeroed, overflow, trunk, damaged
  kEmptyTree,    // a formatted b-tree page without cells
  kTableLeaf,
  kTableInterior,
  kIndexLeaf,
  kIndexInterior,
};

bool IsTableKind(uint8_t kind) { return kind == kTableLeaf || kind == kTableInterior; }
bool IsIndexKind(uint8_t kind) { return kind == kIndexLeaf || kind == kIndexInterior; }
bool IsInteriorKind(uint8_t kind) { return kind == kTableInterior || kind == kIndexInterior; }

// Bytes a cell occupies before its padding: header, the payload kept in the
// page and, when the payload overflows, the first overflow page number.
uint64_t CellExtent(const CellHeader& header) {
  const uint64_t payload = header.PayloadSize();
  return kCellHeaderSize + std::min<uint64_t>(payload, kMaxLocalPayload) + (payload > kMaxLocalPayload ? 4 : 0);
}

// The rowid key of a table cell, when the cell holds one whole in the page.
bool CellRowid(std::span<const uint8_t> page, uint16_t offset, const CellHeader& header, int64_t* rowid) {
  if (header.keySize != kRowidKeySize || offset + kCellHeaderSize + kRowidKeySize > page.size()) return false;
  *rowid = DecodeRowidKey(page.data() + offset + kCellHeaderSize);
  return true;
}

// What a page appears to be. Besides the checks the library makes when it
// loads a page, table pages must have rising rowids, so that overflow,
// trunk and wiped pages are not taken for b-tree pages by chance.
PageKind ClassifyPage(std::span<const uint8_t> page, ByteOrder order) {
  if (page.size() < kPageSize) return kNotTree;
  const PageHeader header = ParsePageHeader(page.data(), order);
  if (header.firstFree != 0 && (header.firstFree % 4 != 0 || header.firstFree < kPageHeaderSize ||
                                header.firstFree > kPageSize - 4)) {
    return kNotTree;
  }
  const CellChain chain = ReadCellChain(page, order);
  if (chain.looped || chain.badOffset) return kNotTree;
  // A formatted empty page keeps a free block; an all-zero one is not
  // told from a page that was never written or was wiped.
  if (chain.offsets.empty()) return header.rightChild == 0 && header.firstFree != 0 ? kEmptyTree : kNotTree;
  bool table = true;
  bool index = true;
  bool leaf = header.rightChild == 0;
  bool interior = header.rightChild != 0;
  int64_t previous = 0;
  bool first = true;
  for (uint16_t offset : chain.offsets) {
    const CellHeader cell = ParseCellHeader(page.data() + offset, order);
    if (offset + CellExtent(cell) > kPageSize) return kNotTree;
    if (cell.leftChild == 0) {
      interior = false;
    } else {
      leaf = false;
    }
    if (cell.dataSize != 0 || cell.keySize < kMinIndexKeySize) index = false;
    int64_t rowid = 0;
    if (cell.dataSize == 0 || !CellRowid(page, offset, cell, &rowid) || (!first && rowid <= previous)) table = false;
    previous = rowid;
    first = false;
    if ((!table && !index) || (!leaf && !interior)) return kNotTree;
  }
  if (table) return leaf ? kTableLeaf : kTableInterior;
  return leaf ? kIndexLeaf : kIndexInterior;
}

// A decoded cell of a lost page. Its record points into its payload, so
// it is filled in place and never copied.
struct LostCell {
  LostCell() = default;
  LostCell(const LostCell&) = delete;
  LostCell& operator=(const LostCell&) = delete;

  int64_t rowid = 0;
  Payload payload;
  RowRecord record;
};

// The profile of a group of pages: what all their records look like.
void MergeProfile(const PageProfile& page, PageProfile* group) {
  if (page.records == 0) return;
  if (group->records == 0) {
    const uint32_t top = group->page;
    *group = page;
    group->page = top;
    return;
  }
  group->records += page.records;
  group->minFields = std::min(group->minFields, page.minFields);
  group->maxFields = std::max(group->maxFields, page.maxFields);
  if (group->fieldClasses.size() < page.fieldClasses.size()) group->fieldClasses.resize(page.fieldClasses.size(), 0);
  for (size_t f = 0; f < page.fieldClasses.size(); ++f) group->fieldClasses[f] |= page.fieldClasses[f];
  if (page.hasRowids) {
    group->minRowid = group->hasRowids ? std::min(group->minRowid, page.minRowid) : page.minRowid;
    group->maxRowid = group->hasRowids ? std::max(group->maxRowid, page.maxRowid) : page.maxRowid;
    group->hasRowids = true;
  }
}

class LostPageSearch {
 public:
  explicit LostPageSearch(sqlite_ver2& parser)
      : context_(*parser.context()),
        frame_(*parser.frame()),
        catalog_(parser.catalog()),
        pages_(*context_.reader, parser.layout()),
        map_(parser.layout().pageCount),
        visited_(static_cast<size_t>(parser.layout().pageCount) + 1, false) {}

  void Run(const SchemaCellReader& readSchemaCell);

 private:
  struct TreeFacts {
    bool rootDamaged = false;
    bool walkDamaged = false;  // the walk met damage: its rows may not span the table
    bool hasRows = false;
    int64_t minRowid = 0;
    int64_t maxRowid = 0;
    std::vector<uint32_t> pages;  // the pages this tree claimed, in walk order
    std::vector<std::pair<int64_t, int64_t>> leafRanges;
    std::vector<std::pair<int64_t, int64_t>> holes;
  };
  // Lost pages hanging from one top page, with everything they hold.
  struct Group {
    std::vector<uint32_t> pages;  // those with rows
    std::vector<LostRow> rows;
    PageProfile profile;
  };

  bool Stopped() const { return context_.stopRequested.load(); }
  void ReadFreeList();
  void ReadPageKindsAndChildren();
  void WalkTree(uint32_t root);
  void AddRowToFacts(const WalkCell& cell, TreeFacts* facts, std::pair<int64_t, int64_t>* leafRange) const;
  void FindHoles(const std::set<std::pair<uint32_t, uint32_t>>& skipped, TreeFacts* facts) const;
  void ClaimOverflow(std::span<const uint8_t> page, uint16_t offset, const CellHeader& header, PageUse use,
                     uint32_t owner);
  void CollectSchemaRoots();
  void CollectCatalogRoots(size_t firstTable, size_t firstIndex);
  void WalkPendingRoots();
  bool ReadLostSchemaPages(const SchemaCellReader& readSchemaCell);
  bool LooksLikeSchemaPage(uint32_t page) const;
  // Reads the cell at offset; false when it holds no readable row.
  bool ReadCell(std::span<const uint8_t> page, uint16_t offset, LostCell* cell) const;
  void ClaimLostOverflow();
  PageProfile ProfileOf(uint32_t page, std::vector<LostRow>* rows) const;
  std::vector<uint32_t> GroupTops() const;
  std::vector<TableProfile> TableProfiles() const;
  std::vector<int64_t> ReachedRowids(uint32_t root) const;
  void Attribute();
  void AddLostAndFoundTable();

  RecoveryContext& context_;
  OwnerFrame& frame_;
  RecoveredCatalog& catalog_;
  PageSource pages_;
  PageMap map_;
  std::vector<bool> visited_;            // pages any walk of the search entered
  std::map<uint32_t, TreeFacts> trees_;  // every tree walked, by root
  std::set<uint32_t> indexRoots_;        // roots of indexes (not tables)
  std::set<uint32_t> pendingRoots_;      // roots named by the schema, not walked yet
  size_t schemaRecordsSeen_ = 0;         // schema records whose roots were collected
};

void LostPageSearch::ReadFreeList() {
  PageRef first = pages_.Page(1);
  if (first.empty()) return;
  uint32_t trunk = Get32(first.data() + kFreeListHeadOffset, pages_.order());
  // Each trunk is claimed once, so a looping chain ends.
  while (map_.Claim(trunk, PageUse::FreeList, 0)) {
    PageRef page = pages_.Page(trunk);
    if (page.empty()) break;
    const uint32_t leaves = std::min(Get32(page.data() + 4, pages_.order()), kTrunkMaxLeaves);
    for (uint32_t i = 0; i < leaves; ++i) {
      map_.Claim(Get32(page.data() + 8 + 4 * i, pages_.order()), PageUse::FreeList, 0);
    }
    trunk = Get32(page.data(), pages_.order());
  }
}

void LostPageSearch::ReadPageKindsAndChildren() {
  // Page 1 holds the file header, never a b-tree page.
  for (uint64_t n = 2; n <= map_.pageCount(); ++n) {
    if (n % kPagesBetweenStopTests == 0 && Stopped()) return;
    PageRef page = pages_.Page(n);
    const PageKind kind = ClassifyPage(page.bytes(), pages_.order());
    map_.at(n).type = kind;
    // A free page's old child pointers name pages that live elsewhere now.
    if (!IsInteriorKind(kind) || map_.at(n).use == PageUse::FreeList) continue;
    auto name = [&](uint32_t child) {
      if (map_.Contains(child) && child != n && map_.at(child).parent == 0) {
        map_.at(child).parent = static_cast<uint32_t>(n);
      }
    };
    for (uint16_t offset : ReadCellChain(page.bytes(), pages_.order()).offsets) {
      name(Get32(page.data() + offset, pages_.order()));
    }
    name(ParsePageHeader(page.data(), pages_.order()).rightChild);
  }
}

void LostPageSearch::ClaimOverflow(std::span<const uint8_t> page, uint16_t offset, const CellHeader& header,
                                   PageUse use, uint32_t owner) {
  const uint64_t payload = header.PayloadSize();
  const uint64_t at = uint64_t{offset} + kCellHeaderSize + kMaxLocalPayload;
  if (payload <= kMaxLocalPayload || at + 4 > page.size()) return;
  uint64_t remaining = (payload - kMaxLocalPayload + kOverflowPayload - 1) / kOverflowPayload;
  uint32_t next = Get32(page.data() + at, pages_.order());
  // A page claimed before ends the chain: loops cannot run on. Pages of
  // lost rows stop at a page that reads as a b-tree page, which is more
  // likely a lost page than an overflow page.
  while (remaining-- > 0 && map_.Contains(next)) {
    if (use != PageUse::Tree && map_.at(next).type != kNotTree) break;
    if (!map_.Claim(next, PageUse::Overflow, owner)) break;
    PageRef overflow = pages_.Page(next);
    if (overflow.empty()) break;
    next = Get32(overflow.data(), pages_.order());
  }
}

void LostPageSearch::AddRowToFacts(const WalkCell& cell, TreeFacts* facts,
                                   std::pair<int64_t, int64_t>* leafRange) const {
  int64_t rowid = 0;
  if (!CellRowid(cell.page.bytes(), cell.offset, cell.header, &rowid)) return;
  facts->minRowid = facts->hasRows ? std::min(facts->minRowid, rowid) : rowid;
  facts->maxRowid = facts->hasRows ? std::max(facts->maxRowid, rowid) : rowid;
  facts->hasRows = true;
  if (ParsePageHeader(cell.page.data(), pages_.order()).rightChild != 0) return;
  // A leaf's cells come one after the other, in key order.
  if (leafRange->first > leafRange->second) *leafRange = {rowid, rowid};
  leafRange->first = std::min(leafRange->first, rowid);
  leafRange->second = std::max(leafRange->second, rowid);
}

void LostPageSearch::WalkTree(uint32_t root) {
  if (trees_.count(root) > 0 || !map_.Contains(root)) return;
  TreeFacts& facts = trees_[root];
  facts.rootDamaged = map_.at(root).type == kNotTree || map_.at(root).use != PageUse::Unreached || visited_[root];
  if (map_.at(root).use != PageUse::Unreached || visited_[root]) return;
  TreeWalk walk(pages_, root, visited_);
  walk.SetStopTest([this] { return Stopped(); });
  std::set<std::pair<uint32_t, uint32_t>> skipped;  // (parent, child) the walk did not enter
  walk.SetIssueHandler([&](WalkIssue, uint32_t page, uint32_t parent) {
    facts.walkDamaged = true;
    if (parent != 0) skipped.emplace(parent, page);
  });
  walk.SetEnterHandler([&](uint32_t page, uint32_t) {
    if (map_.Claim(page, PageUse::Tree, root)) {
      facts.pages.push_back(page);
    } else if (map_.at(page).owner != root) {
      facts.walkDamaged = true;  // a page of another tree: a cross-link
    }
  });
  constexpr std::pair<int64_t, int64_t> kNoRange{1, 0};
  std::pair<int64_t, int64_t> leafRange = kNoRange;
  uint32_t leafPage = 0;
  WalkCell cell;
  while (walk.Next(&cell)) {
    const PageEntry& entry = map_.at(cell.pageNumber);
    if (entry.use != PageUse::Tree || entry.owner != root) continue;
    if (cell.pageNumber != leafPage) {
      if (leafRange != kNoRange) facts.leafRanges.push_back(leafRange);
      leafRange = kNoRange;
      leafPage = cell.pageNumber;
    }
    ClaimOverflow(cell.page.bytes(), cell.offset, cell.header, PageUse::Tree, root);
    AddRowToFacts(cell, &facts, &leafRange);
  }
  if (leafRange != kNoRange) facts.leafRanges.push_back(leafRange);
  std::sort(facts.leafRanges.begin(), facts.leafRanges.end());
  FindHoles(skipped, &facts);
}

void LostPageSearch::FindHoles(const std::set<std::pair<uint32_t, uint32_t>>& skipped, TreeFacts* facts) const {
  for (uint32_t page : facts->pages) {
    PageRef bytes = pages_.Page(page);
    const PageHeader header = ParsePageHeader(bytes.data(), pages_.order());
    if (header.rightChild == 0) continue;
    // A child the walk could not enter, or one without readable cells,
    // leaves the keys of its slot unread.
    auto hole = [&](uint32_t child) {
      return child != 0 &&
             (skipped.count({page, child}) > 0 || !map_.Contains(child) || !IsTableKind(map_.at(child).type));
    };
    // The left child of a cell holds the keys between the cell before it
    // and the cell itself; the right child those after the last cell.
    int64_t low = INT64_MIN;
    for (uint16_t offset : ReadCellChain(bytes.bytes(), pages_.order()).offsets) {
      const CellHeader cell = ParseCellHeader(bytes.data() + offset, pages_.order());
      int64_t rowid = 0;
      if (!CellRowid(bytes.bytes(), offset, cell, &rowid)) continue;
      if (hole(cell.leftChild)) facts->holes.emplace_back(low, rowid - 1);
      low = rowid + 1;
    }
    if (hole(header.rightChild)) facts->holes.emplace_back(low, INT64_MAX);
  }
}

// Reads the type and root page of every schema record not seen yet, so
// that the trees of indexes (automatic ones included) and of tables the
// catalog could not take are known.
void LostPageSearch::CollectSchemaRoots() {
  for (; schemaRecordsSeen_ < catalog_.recordTexts.size(); ++schemaRecordsSeen_) {
    const SchemaStatement statement = ReadSchemaStatement(catalog_.recordTexts[schemaRecordsSeen_]);
    if (!map_.Contains(statement.rootPage)) continue;
    switch (statement.kind) {
      case StatementKind::Index:
      case StatementKind::UniqueIndex:
      case StatementKind::Skipped:  // an automatic index
        indexRoots_.insert(statement.rootPage);
        pendingRoots_.insert(statement.rootPage);
        break;
      case StatementKind::Table:
        pendingRoots_.insert(statement.rootPage);
        break;
      default:
        break;
    }
  }
}

void LostPageSearch::CollectCatalogRoots(size_t firstTable, size_t firstIndex) {
  for (size_t t = firstTable; t < catalog_.tableDetails.size(); ++t) {
    if (catalog_.tableDetails[t].rootPage != 0) pendingRoots_.insert(catalog_.tableDetails[t].rootPage);
  }
  for (size_t i = firstIndex; i < catalog_.indexDetails.size(); ++i) {
    const uint32_t root = catalog_.indexDetails[i].rootPage;
    if (root == 0) continue;
    indexRoots_.insert(root);
    pendingRoots_.insert(root);
  }
}

void LostPageSearch::WalkPendingRoots() {
  std::set<uint32_t> roots;
  roots.swap(pendingRoots_);
  for (uint32_t root : roots) {
    if (Stopped()) return;
    WalkTree(root);
  }
}

bool LostPageSearch::ReadCell(std::span<const uint8_t> page, uint16_t offset, LostCell* cell) const {
  const CellHeader header = ParseCellHeader(page.data() + offset, pages_.order());
  if (!CellRowid(page, offset, header, &cell->rowid)) return false;
  cell->payload = GatherPayload(pages_, page, offset, header);
  if (cell->payload.bytes.size() < kRowidKeySize) return false;
  cell->record = DecodeRowRecord(std::string_view(cell->payload.bytes).substr(kRowidKeySize), header.dataSize);
  return !cell->record.fields.empty();
}

bool LostPageSearch::LooksLikeSchemaPage(uint32_t page) const {
  PageRef bytes = pages_.Page(page);
  bool statement = false;
  for (uint16_t offset : ReadCellChain(bytes.bytes(), pages_.order()).offsets) {
    LostCell cell;
    if (!ReadCell(bytes.bytes(), offset, &cell)) continue;
    const std::vector<RecordField>& fields = cell.record.fields;
    if (fields.size() != 5) return false;
    const std::string type = ToUpperAscii(fields[0].text);
    if (type != "TABLE" && type != "INDEX" && type != "VIEW" && type != "TRIGGER") return false;
    if (!fields[4].isNull && StartsWithIgnoreCaseAscii(TrimWhitespace(fields[4].text), "CREATE")) {
      statement = true;
    } else if (!(fields[4].isNull && type == "INDEX")) {
      // Only an automatic index has no statement.
      return false;
    }
  }
  return statement;
}

bool LostPageSearch::ReadLostSchemaPages(const SchemaCellReader& readSchemaCell) {
  const std::vector<uint32_t> owners = map_.ResolveOwners();
  std::vector<uint32_t> found;
  for (uint64_t n = 1; n <= map_.pageCount(); ++n) {
    const PageEntry& entry = map_.at(n);
    if (entry.use != PageUse::Unreached || !IsTableKind(entry.type)) continue;
    const auto page = static_cast<uint32_t>(n);
    if (owners[n] == kSchemaRootPage || (owners[n] == 0 && LooksLikeSchemaPage(page))) found.push_back(page);
  }
  if (found.empty()) return false;
  // The schema is read in rowid order, which is the order the objects
  // were created in, whatever pages hold it.
  struct SchemaCell {
    int64_t rowid = 0;
    WalkCell cell;
  };
  std::vector<SchemaCell> cells;
  for (uint32_t page : found) {
    map_.Claim(page, PageUse::Tree, kSchemaRootPage);
    frame_.LogLine("Schema records are read from page " + std::to_string(page) + ", which no walk reached");
    ++catalog_.lostPages.schemaPages;
    PageRef bytes = pages_.Page(page);
    for (uint16_t offset : ReadCellChain(bytes.bytes(), pages_.order()).offsets) {
      SchemaCell cell;
      cell.cell = WalkCell{page, bytes, offset, ParseCellHeader(bytes.data() + offset, pages_.order())};
      CellRowid(bytes.bytes(), offset, cell.cell.header, &cell.rowid);
      ClaimOverflow(bytes.bytes(), offset, cell.cell.header, PageUse::Tree, kSchemaRootPage);
      cells.push_back(std::move(cell));
    }
  }
  std::stable_sort(cells.begin(), cells.end(),
                   [](const SchemaCell& a, const SchemaCell& b) { return a.rowid < b.rowid; });
  const size_t tablesBefore = catalog_.tableDetails.size();
  const size_t indexesBefore = catalog_.indexDetails.size();
  for (const SchemaCell& cell : cells) readSchemaCell(pages_, cell.cell);
  CollectSchemaRoots();
  CollectCatalogRoots(tablesBefore, indexesBefore);
  return true;
}

void LostPageSearch::ClaimLostOverflow() {
  for (uint64_t n = 1; n <= map_.pageCount(); ++n) {
    const PageEntry& entry = map_.at(n);
    if (entry.use != PageUse::Unreached || !IsTableKind(entry.type)) continue;
    PageRef bytes = pages_.Page(n);
    for (uint16_t offset : ReadCellChain(bytes.bytes(), pages_.order()).offsets) {
      ClaimOverflow(bytes.bytes(), offset, ParseCellHeader(bytes.data() + offset, pages_.order()),
                    PageUse::Overflow, 0);
    }
  }
}

PageProfile LostPageSearch::ProfileOf(uint32_t page, std::vector<LostRow>* rows) const {
  PageProfile profile;
  profile.page = page;
  PageRef bytes = pages_.Page(page);
  const std::vector<uint16_t> offsets = ReadCellChain(bytes.bytes(), pages_.order()).offsets;
  for (size_t i = 0; i < offsets.size(); ++i) {
    LostCell cell;
    if (!ReadCell(bytes.bytes(), offsets[i], &cell)) continue;
    const std::vector<RecordField>& fields = cell.record.fields;
    if (profile.records == 0) {
      profile.minFields = profile.maxFields = fields.size();
      profile.minRowid = profile.maxRowid = cell.rowid;
    } else {
      profile.minFields = std::min(profile.minFields, fields.size());
      profile.maxFields = std::max(profile.maxFields, fields.size());
      profile.minRowid = std::min(profile.minRowid, cell.rowid);
      profile.maxRowid = std::max(profile.maxRowid, cell.rowid);
    }
    profile.hasRowids = true;
    if (profile.fieldClasses.size() < fields.size()) profile.fieldClasses.resize(fields.size(), 0);
    // Every SQLite 2 value is text or NULL.
    for (size_t f = 0; f < fields.size(); ++f) profile.fieldClasses[f] |= fields[f].isNull ? kClassNull : kClassText;
    ++profile.records;
    if (rows != nullptr) rows->push_back(LostRow{page, static_cast<uint32_t>(i), true, cell.rowid});
  }
  return profile;
}

// For every unreached table page, the top of the lost pages it hangs from:
// following the pages that name it as a child while they are unreached
// table pages too. Each page is resolved once.
std::vector<uint32_t> LostPageSearch::GroupTops() const {
  constexpr uint32_t kUnknown = 0;
  constexpr uint32_t kOnPath = UINT32_MAX;
  std::vector<uint32_t> tops(static_cast<size_t>(map_.pageCount()) + 1, kUnknown);
  auto lost = [&](uint64_t page) {
    return map_.Contains(page) && map_.at(page).use == PageUse::Unreached && IsTableKind(map_.at(page).type);
  };
  std::vector<uint32_t> path;
  for (uint64_t start = 1; start <= map_.pageCount(); ++start) {
    if (!lost(start) || tops[start] != kUnknown) continue;
    path.clear();
    auto page = static_cast<uint32_t>(start);
    uint32_t top = page;
    // Every step puts a new page on the path, so this ends.
    while (true) {
      if (tops[page] != kUnknown && tops[page] != kOnPath) {
        top = tops[page];
        break;
      }
      tops[page] = kOnPath;
      path.push_back(page);
      top = page;
      const uint32_t parent = map_.at(page).parent;
      if (!lost(parent) || tops[parent] == kOnPath) break;
      page = parent;
    }
    for (uint32_t p : path) tops[p] = top;
  }
  return tops;
}

std::vector<TableProfile> LostPageSearch::TableProfiles() const {
  std::vector<TableProfile> profiles;
  std::set<uint32_t> seen;
  for (size_t t = 0; t < catalog_.tableDetails.size() && t < catalog_.columnDescriptors.size(); ++t) {
    const uint32_t root = catalog_.tableDetails[t].rootPage;
    if (catalog_.lostPages.IsLostAndFound(root) || !seen.insert(root).second) continue;
    auto facts = trees_.find(root);
    if (facts == trees_.end()) continue;
    const ParsedDescriptor descriptor = ParseColumnDescriptor(catalog_.columnDescriptors[t]);
    if (descriptor.columns.empty()) continue;
    const int keyColumn = descriptor.keyMarker >= 10 ? descriptor.keyMarker - 10 : -1;
    TableProfile profile;
    profile.rootPage = root;
    profile.storedFields = descriptor.columns.size();
    for (size_t c = 0; c < descriptor.columns.size(); ++c) {
      // The INTEGER PRIMARY KEY is stored as NULL; its value is the key.
      profile.allowedClasses.push_back(static_cast<int>(c) == keyColumn ? uint8_t{kClassNull} : kAnyClass);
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

std::vector<int64_t> LostPageSearch::ReachedRowids(uint32_t root) const {
  std::vector<int64_t> rowids;
  auto facts = trees_.find(root);
  if (facts == trees_.end()) return rowids;
  for (uint32_t page : facts->second.pages) {
    PageRef bytes = pages_.Page(page);
    for (uint16_t offset : ReadCellChain(bytes.bytes(), pages_.order()).offsets) {
      int64_t rowid = 0;
      if (CellRowid(bytes.bytes(), offset, ParseCellHeader(bytes.data() + offset, pages_.order()), &rowid)) {
        rowids.push_back(rowid);
      }
    }
  }
  std::sort(rowids.begin(), rowids.end());
  return rowids;
}

void LostPageSearch::Attribute() {
  LostPagesReport& report = catalog_.lostPages;
  const std::vector<uint32_t> owners = map_.ResolveOwners();
  const std::vector<uint32_t> tops = GroupTops();
  const std::vector<TableProfile> profiles = TableProfiles();
  const ShapeIndex shapes(profiles);
  std::unordered_map<uint32_t, const TableProfile*> byRoot;
  for (const TableProfile& profile : profiles) byRoot[profile.rootPage] = &profile;

  std::map<uint32_t, Group> groups;
  for (uint64_t n = 1; n <= map_.pageCount(); ++n) {
    if (n % kPagesBetweenStopTests == 0 && Stopped()) return;
    const PageEntry& entry = map_.at(n);
    if (entry.use != PageUse::Unreached) continue;
    if (IsIndexKind(entry.type)) {
      ++report.indexPages;
      continue;
    }
    if (!IsTableKind(entry.type)) continue;
    const auto page = static_cast<uint32_t>(n);
    Group& group = groups[tops[n]];
    group.profile.page = tops[n];
    const size_t before = group.rows.size();
    MergeProfile(ProfileOf(page, &group.rows), &group.profile);
    if (group.rows.size() > before) group.pages.push_back(page);
  }

  std::map<uint32_t, LostTableRows> given;
  for (auto& [top, group] : groups) {
    if (group.pages.empty()) continue;
    report.lostPages += group.pages.size();
    // The tree the top page hangs from decides; the shape only when no
    // reached page names it.
    const TableProfile* table = nullptr;
    auto structural = byRoot.find(owners[top]);
    if (owners[top] != 0 && structural != byRoot.end()) {
      table = structural->second;
    } else {
      table = shapes.Attribute(group.profile);
    }
    if (table == nullptr) {
      report.lostAndFoundPages.insert(report.lostAndFoundPages.end(), group.pages.begin(), group.pages.end());
      report.lostAndFoundFields = std::max(report.lostAndFoundFields, group.profile.maxFields);
      report.lostAndFoundRows.insert(report.lostAndFoundRows.end(), group.rows.begin(), group.rows.end());
      continue;
    }
    LostTableRows& target = given[table->rootPage];
    target.rootPage = table->rootPage;
    target.pages.insert(target.pages.end(), group.pages.begin(), group.pages.end());
    target.rows.insert(target.rows.end(), group.rows.begin(), group.rows.end());
  }
  std::sort(report.lostAndFoundPages.begin(), report.lostAndFoundPages.end());

  FileGivenRows(std::move(given), [this](uint32_t root) { return ReachedRowids(root); }, &catalog_);
}

void LostPageSearch::AddLostAndFoundTable() {
  LostPagesReport& report = catalog_.lostPages;
  if (report.lostAndFoundRows.empty()) return;
  NameLostAndFound(map_.pageCount(), &catalog_);
  const std::string statement = LostAndFoundStatement(report.lostAndFoundName, report.lostAndFoundFields);
  const FoundStatement found = FindStatement(statement);
  TableStatement table;
  if (found.kind != StatementKind::Table || !ParseTableStatement(statement, found.bodyPosition, &table)) return;
  TableDetails details;
  details.name = report.lostAndFoundName;
  details.statement = statement;
  details.rootPage = report.lostAndFoundRoot;
  details.keyColumn = -1;
  catalog_.tableSql.push_back(table.statement);
  catalog_.accessTableSql.push_back(table.accessStatement);
  catalog_.columnDescriptors.push_back(table.Descriptor(report.lostAndFoundRoot));
  catalog_.tableColumnTypes.push_back(table.accessTypes);
  catalog_.tableDetails.push_back(std::move(details));
}

void LostPageSearch::Run(const SchemaCellReader& readSchemaCell) {
  catalog_.lostPages = LostPagesReport();
  catalog_.lostPages.searched = true;
  if (map_.pageCount() < kSchemaRootPage) return;
  ReadFreeList();
  ReadPageKindsAndChildren();
  if (Stopped()) return;
  WalkTree(kSchemaRootPage);
  CollectSchemaRoots();
  CollectCatalogRoots(0, 0);
  WalkPendingRoots();
  if (Stopped()) return;
  if (ReadLostSchemaPages(readSchemaCell)) WalkPendingRoots();
  if (Stopped()) return;
  ClaimLostOverflow();
  Attribute();
  if (Stopped()) return;
  AddLostAndFoundTable();
  LogLostPages(catalog_.lostPages, frame_);
}

}  // namespace

void FindLostPages(sqlite_ver2& parser, const SchemaCellReader& readSchemaCell) {
  if (parser.context() == nullptr || parser.frame() == nullptr || !parser.context()->reader) return;
  LostPageSearch search(parser);
  search.Run(readSchemaCell);
}

uint16_t ChainCellOffset(std::span<const uint8_t> page, ByteOrder order, uint32_t index) {
  const CellChain chain = ReadCellChain(page, order);
  return index < chain.offsets.size() ? chain.offsets[index] : 0;
}

std::vector<Value> LostAndFoundValues(const LostRow& row, const RowRecord& record, size_t columnCount) {
  std::vector<Value> values;
  values.reserve(std::max(columnCount, record.fields.size() + 3));
  values.push_back(Value::Integer(row.page));
  values.push_back(Value::Integer(row.cell));
  values.push_back(row.hasRowid ? Value::Integer(row.rowid) : Value::Null());
  for (const RecordField& field : record.fields) {
    values.push_back(field.isNull ? Value::Null() : Value::Text(std::string(field.text)));
  }
  values.resize(std::max(columnCount, size_t{3}));
  return values;
}

}  // namespace salvoran::sqlite2
