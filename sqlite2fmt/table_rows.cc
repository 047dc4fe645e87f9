// The rows of one SQLite 2 table, read from its b-tree in key order.
//
// Every cell of the tree is a row, interior pages included: its 4-byte key
// is the rowid, its data the record. Field k goes to column k; missing
// fields read as NULL and extra ones are dropped; the INTEGER PRIMARY KEY
// column (key marker - 10), which SQLite 2 stores as NULL, reads as the
// rowid. A row whose overflow chain broke keeps the values read; damaged
// pages are skipped and the walk goes on with their siblings. Damage is
// logged.
//
// After the walk come the rows of the lost pages attributed to the table
// (see lost_pages.h), in rowid order, none with a rowid the walk delivered.
// The lost_and_found table has no tree: its rows are all lost rows, each
// with its page number, cell index and rowid in front of its fields.
#include <algorithm>
#include <functional>

#include "recovery/row_delivery.h"
#include "sqlite2fmt/lost_pages.h"
#include "sqlite2fmt/row_record.h"
#include "sqlite2fmt/sqlite_ver2.h"
#include "sqlite2fmt/tree_walk.h"

namespace salvoran {

namespace {

// One row of column values from a decoded record.
std::vector<Value> ColumnValues(const sqlite2::RowRecord& record, int columnCount, int keyColumn, int64_t rowid) {
  std::vector<Value> values(static_cast<size_t>(std::max(columnCount, 0)), Value::Null());
  const size_t mapped = std::min(values.size(), record.fields.size());
  for (size_t c = 0; c < mapped; ++c) {
    if (!record.fields[c].isNull) values[c] = Value::Text(std::string(record.fields[c].text));
  }
  if (keyColumn >= 0 && static_cast<size_t>(keyColumn) < values.size()) {
    values[static_cast<size_t>(keyColumn)] = Value::Integer(rowid);
  }
  return values;
}

// The row a table cell holds. Its record points into its payload, so it is
// filled in place and never copied.
struct CellRow {
  CellRow() = default;
  CellRow(const CellRow&) = delete;
  CellRow& operator=(const CellRow&) = delete;

  int64_t rowid = 0;
  sqlite2::Payload payload;
  sqlite2::RowRecord record;
};

// Reads the row of the cell at `offset` of page `pageNumber`; false, with
// the reason logged, when the cell holds none.
bool ReadCellRow(const sqlite2::PageSource& pages, uint32_t pageNumber, std::span<const uint8_t> page,
                 uint16_t offset, const sqlite2::CellHeader& header,
                 const std::function<void(const std::string&)>& logDamage, CellRow* row) {
  const std::string where = "page " + std::to_string(pageNumber);
  if (header.keySize != sqlite2::kRowidKeySize) {
    logDamage("the cell at offset " + std::to_string(offset) + " of " + where + " has a key of " +
              std::to_string(header.keySize) + " bytes, not a rowid; skipped");
    return false;
  }
  row->payload = sqlite2::GatherPayload(pages, page, offset, header);
  if (row->payload.bytes.size() < sqlite2::kRowidKeySize) {
    logDamage("the cell at offset " + std::to_string(offset) + " of " + where + " cannot be read; skipped");
    return false;
  }
  row->rowid = sqlite2::DecodeRowidKey(reinterpret_cast<const uint8_t*>(row->payload.bytes.data()));
  row->record = sqlite2::DecodeRowRecord(std::string_view(row->payload.bytes).substr(sqlite2::kRowidKeySize),
                                         header.dataSize);
  if (!row->payload.complete) {
    logDamage("row " + std::to_string(row->rowid) + " on " + where + " is cut short; the values read are kept");
  } else if (!row->record.complete) {
    logDamage("row " + std::to_string(row->rowid) + " on " + where + " has a damaged record; the values read are kept");
  }
  return true;
}

}  // namespace

void sqlite_ver2::LoadTableRecords(const std::string& path, uint32_t rootPage, int columnCount,
                                   const std::string& tableName, int keyMarker) {
  if (context_ == nullptr || frame_ == nullptr || !context_->reader) return;
  RecoveryContext& context = *context_;
  OwnerFrame& frame = *frame_;
  if (context.stopRequested) return;

  const bool preview = context.loadMode == LoadMode::Preview;
  rowCountAccumulator = 0;
  const int64_t total = CountTableRecords(path, rootPage);
  rowCountAccumulator = 0;
  if (preview && previewProgress == 0 && !savingFlag && !context.suppressGrid) {
    frame.LogLine("Table " + tableName + "have" + std::to_string(total) + " entry");
    previewProgress = 1;
    frame.SetProgressRange(total);
  }

  sqlite2::PageSource pages(*context.reader, layout());
  const LostPagesReport& lost = catalog_.lostPages;
  const bool lostAndFound = lost.IsLostAndFound(rootPage);
  if (!lostAndFound && !pages.IsValidPage(rootPage)) {
    frame.LogLine("Table " + tableName + ": root page " + std::to_string(rootPage) + " is not in the file");
    return;
  }
  const int keyColumn = keyMarker >= 10 && keyMarker - 10 < columnCount ? keyMarker - 10 : -1;
  const std::function<void(const std::string&)> logDamage = [&](const std::string& what) {
    frame.LogLine("Table " + tableName + ": " + what);
  };

  GridBatcher grid(context.suppressGrid ? nullptr : &frame.Grid(), TextEncoding::Utf8);
  ProgressPacer progress(frame, preview ? total : static_cast<int64_t>(context.progressPosition) + total);
  auto deliver = [&](const std::vector<Value>& values, int64_t rowid) {
    if (preview) {
      progress.Report(previewProgress++);
    } else {
      progress.Report(static_cast<int64_t>(context.progressPosition++));
    }
    grid.Add(values);
    if (!preview && (context.rowSink == nullptr || context.rowSink->WriteRow(values, rowid))) {
      ++context.insertedRows;
    }
  };

  if (!lostAndFound) {
    sqlite2::TreeWalk walk(pages, rootPage);
    walk.SetStopTest([&] { return context.stopRequested.load(); });
    walk.SetIssueHandler([&](sqlite2::WalkIssue issue, uint32_t page, uint32_t parent) {
      logDamage(sqlite2::DescribeWalkIssue(issue, page, parent));
    });
    sqlite2::WalkCell cell;
    while (!context.stopRequested && walk.Next(&cell)) {
      if (context.stopRequested) break;
      CellRow row;
      if (!ReadCellRow(pages, cell.pageNumber, cell.page.bytes(), cell.offset, cell.header, logDamage, &row)) continue;
      deliver(ColumnValues(row.record, columnCount, keyColumn, row.rowid), row.rowid);
    }
  }

  // The rows of lost pages, each page's cell chain read again as the rows
  // move on to it.
  int64_t lostAndFoundRowid = 0;
  auto deliverLostRows = [&](const std::vector<LostRow>& rows) {
    uint32_t current = 0;
    sqlite2::PageRef page;
    std::vector<uint16_t> offsets;
    for (const LostRow& lostRow : rows) {
      if (context.stopRequested) return;
      if (lostRow.page != current) {
        current = lostRow.page;
        page = pages.Page(current);
        offsets = sqlite2::ReadCellChain(page.bytes(), pages.order()).offsets;
      }
      if (lostRow.cell >= offsets.size()) continue;
      const uint16_t offset = offsets[lostRow.cell];
      const sqlite2::CellHeader header = sqlite2::ParseCellHeader(page.data() + offset, pages.order());
      CellRow row;
      if (!ReadCellRow(pages, current, page.bytes(), offset, header, logDamage, &row)) continue;
      if (lostAndFound) {
        // Rows of different tables may share a rowid; here they are numbered.
        deliver(sqlite2::LostAndFoundValues(lostRow, row.record, static_cast<size_t>(std::max(columnCount, 0))),
                ++lostAndFoundRowid);
      } else {
        deliver(ColumnValues(row.record, columnCount, keyColumn, row.rowid), row.rowid);
      }
    }
  };
  if (lostAndFound) {
    deliverLostRows(lost.lostAndFoundRows);
  } else if (const LostTableRows* given = lost.RowsFor(rootPage); given != nullptr && !context.stopRequested) {
    deliverLostRows(given->rows);
  }

  grid.Flush();
  if (context.stopRequested) {
    frame.SetProgressPosition(total);
  } else {
    progress.Finish();
  }
}

}  // namespace salvoran
