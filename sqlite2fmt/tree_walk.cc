/*
 * Turns walk issues into log lines and drives a key-order walk of one SQLite 2 b-tree. Next enters
 * the root on its first call, then works on the top frame of an explicit stack. Before each cell
 * it descends into that cell's left child, then delivers the cell, and after the last cell it
 * descends into the page's right child before popping the frame. Enter is the only place a frame
 * is pushed, and it checks the page number and the visited record first, so a page is pushed at
 * most once. The issue and enter handlers are optional, and the stop test is consulted only before
 * a descent.
 */
#include "sqlite2fmt/tree_walk.h"

namespace salvoran::sqlite2 {

std::string DescribeWalkIssue(WalkIssue issue, uint32_t page, uint32_t parent) {
  const std::string number = std::to_string(page);
  // A parent of 0 marks the root, so the text then names the page alone; page 9 with parent 3
  // gives "page 9 (child of page 3)".
  const std::string where =
      parent == 0 ? "page " + number : "page " + number + " (child of page " + std::to_string(parent) + ")";
  switch (issue) {
    case WalkIssue::ChildOutOfRange:
      return where + " is not in the file; skipped";
    case WalkIssue::PageRevisited:
      return where + " was already read; the loop is not followed";
    case WalkIssue::CellChainLoop:
      // The chain issues concern the page itself, so their text names no parent.
      return "the cell chain of page " + number + " loops; the cells after the loop are not read";
    case WalkIssue::EmptyPage:
      return where + " holds no cells";
    case WalkIssue::BadCellOffset:
      return "page " + number + " points to a cell where none can start; the cells from there on are not read";
  }
  // Reached only for a value outside the enumerators, which yields an empty line.
  return {};
}

// The record is indexed by page number, so it needs pageCount + 1 entries for index pageCount to
// be valid; slot 0 stays unused.
TreeWalk::TreeWalk(const PageSource& pages, uint32_t root)
    : pages_(pages),
      root_(root),
      ownVisited_(static_cast<size_t>(pages.layout().pageCount) + 1, false),
      visited_(&ownVisited_) {}

TreeWalk::TreeWalk(const PageSource& pages, uint32_t root, std::vector<bool>& visited)
    : pages_(pages), root_(root), visited_(&visited) {
  // The shared record is only grown, never shrunk, so marks left by earlier walks are kept.
  if (visited.size() < static_cast<size_t>(pages.layout().pageCount) + 1) {
    visited.resize(static_cast<size_t>(pages.layout().pageCount) + 1, false);
  }
}

void TreeWalk::Report(WalkIssue issue, uint32_t page, uint32_t parent) const {
  if (onIssue_) onIssue_(issue, page, parent);
}

bool TreeWalk::Enter(uint32_t page, uint32_t parent) {
  // The range check must come first: the visited record has only pageCount + 1 entries.
  if (!pages_.IsValidPage(page)) {
    Report(WalkIssue::ChildOutOfRange, page, parent);
    return false;
  }
  std::vector<bool>& visited = *visited_;
  if (visited[page]) {
    Report(WalkIssue::PageRevisited, page, parent);
    return false;
  }
  // The page is marked before its bytes are read, so a page that yields no bytes is still not
  // tried again by this walk or by any walk sharing the record.
  visited[page] = true;
  if (onEnter_) onEnter_(page, parent);
  Frame frame;
  frame.pageNumber = page;
  frame.page = pages_.Page(page);
  if (frame.page.empty()) return false;
  frame.header = ParsePageHeader(frame.page.data(), pages_.order());
  CellChain chain = ReadCellChain(frame.page.bytes(), pages_.order());
  // Parent 0 is passed because these issues describe the page's own chain, matching the handler's
  // convention.
  if (chain.looped) Report(WalkIssue::CellChainLoop, page, 0);
  if (chain.badOffset) Report(WalkIssue::BadCellOffset, page, 0);
  // Reported only below the root, and not when a bad offset already explains the missing cells, so
  // one cause gives one report.
  if (chain.offsets.empty() && !chain.badOffset && parent != 0) Report(WalkIssue::EmptyPage, page, parent);
  frame.cells = std::move(chain.offsets);
  stack_.push_back(std::move(frame));
  return true;
}

// Each call resumes from the top frame's nextCell and leftChildTaken. For a page with cells C0, C1
// and right child R, successive calls descend into C0's left child, deliver C0, descend into C1's
// left child, deliver C1, descend into R, then pop the page.
bool TreeWalk::Next(WalkCell* cell) {
  if (stopped_) return false;
  if (!started_) {
    started_ = true;
    // If the root cannot be entered the stack stays empty, and this and every later call return
    // false.
    Enter(root_, 0);
  }
  while (!stack_.empty()) {
    Frame& frame = stack_.back();
    uint32_t child = 0;
    if (frame.nextCell < frame.cells.size()) {
      const uint16_t offset = frame.cells[frame.nextCell];
      CellHeader header = ParseCellHeader(frame.page.data() + offset, pages_.order());
      // Each cell index is visited twice: the first visit sends the walk into the left subtree,
      // the second delivers the cell and moves on.
      if (!frame.leftChildTaken) {
        frame.leftChildTaken = true;
        child = header.leftChild;
      } else {
        cell->pageNumber = frame.pageNumber;
        cell->page = frame.page;
        cell->offset = offset;
        cell->header = header;
        ++frame.nextCell;
        frame.leftChildTaken = false;
        return true;
      }
    } else if (!frame.rightChildTaken) {
      frame.rightChildTaken = true;
      child = frame.header.rightChild;
    } else {
      stack_.pop_back();
      continue;
    }
    // A child number of 0 means no child; it is skipped without consulting the stop test.
    if (child == 0) continue;
    // Stopping only here ends the walk between subtrees. Clearing the stack and setting stopped_
    // makes every later call return false at once.
    if (stop_ && stop_()) {
      stopped_ = true;
      stack_.clear();
      return false;
    }
    // Enter may grow the stack, so `frame` is not used after it.
    Enter(child, frame.pageNumber);
  }
  return false;
}

}  // namespace salvoran::sqlite2
