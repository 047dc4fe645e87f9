// A map of every page of a database file after the scan: which tree reached
// it, what else it is known to be, what it looks like, and which interior
// page names it as a child.
//
// The format-specific code fills the map in one pass over the pages (types,
// child pointers, free list, pointer map) and with the walks of the known
// trees; ResolveOwners then tells, for every page no walk reached, which tree
// the interior pages above it lead up to. Everything here is linear in the
// number of pages.
#ifndef SALVORAN_RECOVERY_PAGE_MAP_H_
#define SALVORAN_RECOVERY_PAGE_MAP_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace salvoran {

enum class PageUse : uint8_t {
  Unreached,   // no walk reached it and it is nothing else known
  Tree,        // a walk of a known tree reached it (owner: the tree's root)
  FreeList,    // a trunk or leaf page of the free list
  PointerMap,  // a pointer-map page of an auto-vacuum file
  Overflow,    // an overflow page of a row some walk reached (owner: that tree)
};

struct PageEntry {
  PageUse use = PageUse::Unreached;
  uint8_t type = 0;         // the page's apparent type, in the format's own numbering
  uint32_t owner = 0;       // root page of the tree it belongs to; 0 when none
  uint32_t parent = 0;      // an interior page (reached or not) whose child pointer names it
  uint32_t mapParent = 0;   // its parent as the pointer map records it; 0 when none
};

class PageMap {
 public:
  PageMap() = default;
  explicit PageMap(uint64_t pageCount) : entries_(static_cast<size_t>(pageCount) + 1) {}

  uint64_t pageCount() const { return entries_.empty() ? 0 : entries_.size() - 1; }
  bool Contains(uint64_t page) const { return page >= 1 && page < entries_.size(); }
  // Page numbers outside the map are the caller's fault; they get entry 0.
  PageEntry& at(uint64_t page) { return entries_[Contains(page) ? static_cast<size_t>(page) : 0]; }
  const PageEntry& at(uint64_t page) const { return entries_[Contains(page) ? static_cast<size_t>(page) : 0]; }

  // Marks a page as reached by the tree with this root, unless something
  // claimed it before (the first claim wins). True when the mark was set.
  bool Claim(uint64_t page, PageUse use, uint32_t owner);

  // For every page: the root of the tree it belongs to, following the
  // parent links (child pointers first, the pointer map otherwise) upwards
  // to the first page a walk reached. 0 when the links end, loop or lead to
  // no reached page. Reached pages give their own owner. Each page is
  // resolved once, so the whole map costs one pass.
  std::vector<uint32_t> ResolveOwners() const;

 private:
  std::vector<PageEntry> entries_;
};

}  // namespace salvoran

#endif  // SALVORAN_RECOVERY_PAGE_MAP_H_
