// Where every row of a sound database lies: the pages that hold its cell and
// its overflow chain, and the interior pages on the way to it from its
// table's root. The corruption sweep uses these maps to tell which rows a
// damaged copy must still give. Both readers are plain listings of
// undamaged files made by the real libraries (they bound their depth and
// chain lengths, but do not try to survive damage).
#ifndef SALVORAN_TESTS_SWEEP_PAGE_LAYOUT_H_
#define SALVORAN_TESTS_SWEEP_PAGE_LAYOUT_H_

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

namespace salvoran::testing::layout {

struct RowPages {
  int64_t rowid = 0;
  std::vector<uint32_t> own;   // the page of its cell, then its overflow pages
  std::vector<uint32_t> path;  // interior pages from the root down, its own page excluded
};

inline bool Holds(const std::vector<uint32_t>& pages, uint32_t page) {
  return std::find(pages.begin(), pages.end(), page) != pages.end();
}

// Deeper trees than this do not occur in the small databases of the tests.
inline constexpr size_t kMaxDepth = 16;
inline constexpr size_t kMaxChain = 100000;

// ---- SQLite 3: table b-trees (interior 0x05, leaf 0x0d) ----

class Sqlite3Layout {
 public:
  explicit Sqlite3Layout(const std::vector<uint8_t>& bytes) : bytes_(bytes) {
    pageSize_ = uint32_t{bytes[16]} << 8 | bytes[17];
    if (pageSize_ == 1) pageSize_ = 65536;
    usable_ = pageSize_ - bytes[20];
  }

  uint32_t pageCount() const { return static_cast<uint32_t>(bytes_.size() / pageSize_); }
  uint32_t pageSize() const { return pageSize_; }

  // Every row of the table tree rooted at root, in key order.
  std::vector<RowPages> Rows(uint32_t root) const {
    std::vector<RowPages> rows;
    Walk(root, {}, rows);
    return rows;
  }

 private:
  size_t PageStart(uint32_t page) const { return size_t{page - 1} * pageSize_; }
  size_t HeaderStart(uint32_t page) const { return PageStart(page) + (page == 1 ? 100 : 0); }
  uint32_t Be16(size_t at) const { return uint32_t{bytes_[at]} << 8 | bytes_[at + 1]; }
  uint32_t Be32(size_t at) const { return Be16(at) << 16 | Be16(at + 2); }

  uint64_t Varint(size_t& at) const {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
      uint8_t byte = bytes_[at++];
      value = value << 7 | (byte & 0x7f);
      if ((byte & 0x80) == 0) return value;
    }
    return value << 8 | bytes_[at++];
  }

  void Walk(uint32_t page, std::vector<uint32_t> path, std::vector<RowPages>& rows) const {
    if (path.size() > kMaxDepth || page == 0 || page > pageCount()) return;
    const size_t header = HeaderStart(page);
    const uint8_t type = bytes_[header];
    const uint32_t cells = Be16(header + 3);
    if (type == 0x05) {
      std::vector<uint32_t> below = path;
      below.push_back(page);
      for (uint32_t i = 0; i < cells; ++i) {
        size_t cell = PageStart(page) + Be16(header + 12 + 2 * i);
        Walk(Be32(cell), below, rows);
      }
      Walk(Be32(header + 8), below, rows);
    } else if (type == 0x0d) {
      for (uint32_t i = 0; i < cells; ++i) {
        size_t at = PageStart(page) + Be16(header + 8 + 2 * i);
        RowPages row;
        uint64_t payload = Varint(at);
        row.rowid = static_cast<int64_t>(Varint(at));
        row.own.push_back(page);
        row.path = path;
        AddOverflow(at, payload, row.own);
        rows.push_back(std::move(row));
      }
    }
  }

  // The local-payload rule of the file format for table leaf cells.
  void AddOverflow(size_t payloadStart, uint64_t payload, std::vector<uint32_t>& own) const {
    const uint64_t maxLocal = usable_ - 35;
    if (payload <= maxLocal) return;
    const uint64_t minLocal = (uint64_t{usable_} - 12) * 32 / 255 - 23;
    uint64_t local = minLocal + (payload - minLocal) % (usable_ - 4);
    if (local > maxLocal) local = minLocal;
    uint32_t next = Be32(payloadStart + local);
    for (uint64_t left = payload - local; next != 0 && own.size() < kMaxChain; ) {
      own.push_back(next);
      if (left <= usable_ - 4) break;
      left -= usable_ - 4;
      next = Be32(PageStart(next));
    }
  }

  const std::vector<uint8_t>& bytes_;
  uint32_t pageSize_ = 0;
  uint32_t usable_ = 0;
};

// ---- SQLite 2: classic b-trees, a row in every cell, 1024-byte pages ----

class Sqlite2Layout {
 public:
  // bytes: a little-endian SQLite 2.1 file that starts at offset 0.
  explicit Sqlite2Layout(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  uint32_t pageCount() const { return static_cast<uint32_t>(bytes_.size() / kPageSize); }

  std::vector<RowPages> Rows(uint32_t root) const {
    std::vector<RowPages> rows;
    Walk(root, {}, rows);
    return rows;
  }

  static constexpr uint32_t kPageSize = 1024;
  static constexpr uint32_t kMaxLocal = 236;

 private:
  size_t PageStart(uint32_t page) const { return size_t{page - 1} * kPageSize; }
  uint32_t Le16(size_t at) const { return uint32_t{bytes_[at]} | uint32_t{bytes_[at + 1]} << 8; }
  uint32_t Le32(size_t at) const { return Le16(at) | Le16(at + 2) << 16; }

  void Walk(uint32_t page, std::vector<uint32_t> path, std::vector<RowPages>& rows) const {
    if (path.size() > kMaxDepth || page == 0 || page > pageCount()) return;
    const size_t base = PageStart(page);
    std::vector<uint32_t> below = path;
    below.push_back(page);
    size_t count = 0;
    for (uint32_t cell = Le16(base + 4); cell != 0 && count++ < kPageSize / 4; cell = Le16(base + cell + 6)) {
      Walk(Le32(base + cell), below, rows);
      const size_t at = base + cell;
      RowPages row;
      uint32_t key = uint32_t{bytes_[at + 12]} << 24 | uint32_t{bytes_[at + 13]} << 16 |
                     uint32_t{bytes_[at + 14]} << 8 | bytes_[at + 15];
      row.rowid = static_cast<int32_t>(key ^ 0x80000000u);
      row.own.push_back(page);
      row.path = path;
      uint64_t payload = (Le16(at + 4) + 65536u * bytes_[at + 8]) + (Le16(at + 10) + 65536u * bytes_[at + 9]);
      if (payload > kMaxLocal) {
        uint32_t next = Le32(at + 12 + kMaxLocal);
        for (uint64_t left = payload - kMaxLocal; next != 0 && row.own.size() < kMaxChain;) {
          row.own.push_back(next);
          if (left <= kPageSize - 4) break;
          left -= kPageSize - 4;
          next = Le32(PageStart(next));
        }
      }
      rows.push_back(std::move(row));
    }
    Walk(Le32(base), below, rows);
  }

  const std::vector<uint8_t>& bytes_;
};

}  // namespace salvoran::testing::layout

#endif  // SALVORAN_TESTS_SWEEP_PAGE_LAYOUT_H_
