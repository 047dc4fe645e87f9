#include "recovery/page_map.h"

namespace salvoran {

bool PageMap::Claim(uint64_t page, PageUse use, uint32_t owner) {
  if (!Contains(page)) return false;
  PageEntry& entry = entries_[static_cast<size_t>(page)];
  if (entry.use != PageUse::Unreached) return false;
  entry.use = use;
  entry.owner = owner;
  return true;
}

std::vector<uint32_t> PageMap::ResolveOwners() const {
  // kUnknown: not resolved yet; kOnPath: on the chain being resolved now,
  // so meeting it again means the links loop.
  constexpr uint32_t kUnknown = UINT32_MAX;
  constexpr uint32_t kOnPath = UINT32_MAX - 1;
  std::vector<uint32_t> owners(entries_.size(), kUnknown);
  if (!owners.empty()) owners[0] = 0;
  std::vector<uint32_t> path;
  for (size_t start = 1; start < entries_.size(); ++start) {
    if (owners[start] != kUnknown) continue;
    path.clear();
    size_t page = start;
    uint32_t owner = 0;
    // Every step either ends the chain or puts a new page on the path, so
    // the chain is at most the page count long.
    while (true) {
      if (page == 0 || page >= entries_.size()) break;
      const uint32_t known = owners[page];
      if (known == kOnPath) break;
      if (known != kUnknown) {
        owner = known;
        break;
      }
      const PageEntry& entry = entries_[page];
      if (entry.use == PageUse::Tree || entry.use == PageUse::Overflow) {
        owner = entry.owner;
        owners[page] = owner;
        break;
      }
      if (entry.use != PageUse::Unreached) break;
      owners[page] = kOnPath;
      path.push_back(static_cast<uint32_t>(page));
      page = entry.parent != 0 ? entry.parent : entry.mapParent;
    }
    for (uint32_t p : path) owners[p] = owner;
    if (owners[start] == kUnknown) owners[start] = owner;
  }
  return owners;
}

}  // namespace salvoran
