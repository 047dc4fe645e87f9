/*
 * Reads pages of an SQLite 3 file and parses them at byte level. PageSource::Page borrows a page
 * from the reader's in-memory view when there is one, and otherwise reads it into an owned buffer.
 * Headers, cell-pointer slots and cells are parsed with each read checked against the span given.
 * ParseCell uses LocalPayloadSize to split a payload into its in-cell part and a first overflow
 * page. GatherPayload then follows that overflow chain and stops at a page it has already met.
 */
#include "sqlite3fmt/btree.h"

#include <algorithm>
#include <unordered_set>

namespace salvoran::sqlite3 {

PageRef PageSource::Page(uint64_t n) const {
  if (!IsValidPage(n)) return {};
  // Page 1 starts at startOffset itself; with startOffset 0 and pageSize 4096, page 3 starts at
  // 8192.
  const uint64_t offset = layout_.startOffset + (n - 1) * layout_.pageSize;
  std::span<const uint8_t> view = reader_.View();
  // With a view the page is borrowed without a copy; otherwise a pageSize buffer is filled, and a
  // failed read gives an empty page.
  if (!view.empty()) return PageRef(view.subspan(static_cast<size_t>(offset), layout_.pageSize));
  auto owned = std::make_shared<std::vector<uint8_t>>(layout_.pageSize);
  if (!reader_.ReadAt(offset, owned->data(), owned->size())) return {};
  return PageRef(std::shared_ptr<const std::vector<uint8_t>>(std::move(owned)));
}

bool ReadVarint(std::span<const uint8_t> bytes, size_t* pos, uint64_t* value) {
  uint64_t v = 0;
  size_t p = *pos;
  // Each of the first eight bytes adds 7 bits while its high bit is set; a ninth adds all 8, for
  // 64 bits at most. Bytes 0x81 0x00 give (1 << 7) | 0 = 128 and advance pos by 2.
  for (int i = 0; i < 9; ++i) {
    if (p >= bytes.size()) return false;
    uint8_t b = bytes[p++];
    if (i == 8) {
      v = (v << 8) | b;
      break;
    }
    v = (v << 7) | (b & 0x7F);
    if ((b & 0x80) == 0) break;
  }
  *pos = p;
  *value = v;
  return true;
}

bool ParsePageHeader(std::span<const uint8_t> page, uint64_t pageNumber, PageHeader* header) {
  // Page 1 begins with the 100-byte file header, so its b-tree header follows it.
  size_t at = pageNumber == 1 ? 100 : 0;
  if (page.size() < at + 8) return false;
  const uint8_t* p = page.data() + at;
  header->type = p[0];
  header->firstFreeblock = Get16(p + 1);
  header->cellCount = Get16(p + 3);
  uint32_t start = Get16(p + 5);
  // The 16-bit field cannot hold 65536, so 0 stands for it.
  header->cellContentStart = start == 0 ? 65536 : start;
  header->fragmentedBytes = p[7];
  header->headerOffset = at;
  bool interior = header->type == kTableInterior || header->type == kIndexInterior;
  if (interior) {
    // Interior headers are 12 bytes, with the right child in bytes 8 to 11; leaf headers are 8
    // bytes and get rightChild 0.
    if (page.size() < at + 12) return false;
    header->rightChild = Get32(p + 8);
  } else {
    header->rightChild = 0;
  }
  header->cellPointerOffset = at + (interior ? 12 : 8);
  return true;
}

size_t CellsInPage(std::span<const uint8_t> page, const PageHeader& header) {
  if (page.size() < header.cellPointerOffset) return 0;
  // A 4096-byte page with pointers at offset 8 has room for (4096 - 8) / 2 = 2044 slots, so a
  // stored count of 60000 yields 2044.
  return std::min<size_t>(header.cellCount, (page.size() - header.cellPointerOffset) / 2);
}

uint32_t CellOffset(std::span<const uint8_t> page, const PageHeader& header, size_t i) {
  size_t slot = header.cellPointerOffset + 2 * i;
  if (slot + 2 > page.size()) return 0;
  uint32_t offset = Get16(page.data() + slot);
  // cellPointerOffset is at least 8, so 0 can never be a valid offset and serves as the "none"
  // result.
  if (offset < header.cellPointerOffset || offset >= page.size()) return 0;
  return offset;
}

uint32_t LocalPayloadSize(uint64_t payloadSize, uint32_t usableSize, bool tableLeaf) {
  const uint64_t u = usableSize;
  // x is the largest payload kept wholly in the cell and m the least local part of a spilled one.
  // For u = 4096 on a table leaf, x = 4061 and m = 489. A payload of 5000 gives k = 489 + 4511 %
  // 4092 = 908, which is at most x, so 908 bytes stay local.
  const uint64_t x = tableLeaf ? u - 35 : ((u - 12) * 64 / 255) - 23;
  if (payloadSize <= x) return static_cast<uint32_t>(payloadSize);
  const uint64_t m = ((u - 12) * 32 / 255) - 23;
  const uint64_t k = m + ((payloadSize - m) % (u - 4));
  return static_cast<uint32_t>(k <= x ? k : m);
}

bool ParseCell(std::span<const uint8_t> page, uint8_t pageType, uint32_t offset, uint32_t usableSize,
               Cell* cell) {
  // Cells must lie in the usable part of the page.
  std::span<const uint8_t> usable = page.first(std::min<size_t>(page.size(), usableSize));
  size_t pos = offset;
  // An offset at or past the usable end fails before any field is read.
  if (pos >= usable.size()) return false;
  *cell = Cell{};
  if (pageType == kTableInterior || pageType == kIndexInterior) {
    if (pos + 4 > usable.size()) return false;
    cell->leftChild = Get32(usable.data() + pos);
    pos += 4;
    // Table interior cells hold only a child pointer and a rowid. Index interior cells go on to
    // read a payload, as leaves do.
    if (pageType == kTableInterior) {
      uint64_t key;
      if (!ReadVarint(usable, &pos, &key)) return false;
      cell->rowid = static_cast<int64_t>(key);
      return true;
    }
  }
  if (!ReadVarint(usable, &pos, &cell->payloadSize)) return false;
  if (pageType == kTableLeaf) {
    uint64_t key;
    if (!ReadVarint(usable, &pos, &key)) return false;
    cell->rowid = static_cast<int64_t>(key);
  }
  uint32_t local = LocalPayloadSize(cell->payloadSize, usableSize, pageType == kTableLeaf);
  if (pos + local > usable.size()) return false;
  cell->local = usable.subspan(pos, local);
  // A payload that does not fit is followed, right after its local bytes, by the 4-byte number of
  // its first overflow page.
  if (local < cell->payloadSize) {
    if (pos + local + 4 > usable.size()) return false;
    cell->firstOverflow = Get32(usable.data() + pos + local);
  }
  return true;
}

Payload GatherPayload(const PageSource& pages, const Cell& cell) {
  Payload payload;
  const uint64_t total = cell.payloadSize;
  const uint32_t chunk = pages.layout().usableSize - 4;
  // A payload longer than what the file could hold is damaged; gather what
  // the file has.
  const uint64_t ceiling = cell.local.size() + pages.layout().pageCount * uint64_t{chunk};
  // Capping the reservation keeps a damaged, huge payloadSize from asking for more memory than the
  // file could fill.
  payload.bytes.reserve(static_cast<size_t>(std::min(total, ceiling)));
  payload.bytes.assign(cell.local.begin(), cell.local.end());
  uint32_t next = cell.firstOverflow;
  std::unordered_set<uint32_t> seen;
  while (payload.bytes.size() < total) {
    // Page 0, a number past the last page, or a page already taken ends the chain as incomplete;
    // the set is what stops loops.
    if (!pages.IsValidPage(next) || !seen.insert(next).second) {
      payload.complete = false;
      break;
    }
    PageRef page = pages.Page(next);
    // An overflow page holds a 4-byte next-page number, then usableSize - 4 payload bytes.
    if (page.size() < 4 + size_t{chunk}) {
      payload.complete = false;
      break;
    }
    payload.pages.push_back(next);
    ++payload.overflowPages;
    // The last page gives only what is still missing. With total 5000, 908 local and a chunk of
    // 4092, one page supplies all 4092 remaining bytes.
    size_t take = static_cast<size_t>(std::min<uint64_t>(chunk, total - payload.bytes.size()));
    payload.bytes.append(reinterpret_cast<const char*>(page.data() + 4), take);
    next = Get32(page.data());
  }
  return payload;
}

}  // namespace salvoran::sqlite3
