// What the benchmark programs share: a clock, a recovery scanned through the
// headless frame as the Open command scans it, and the saves timed on it.
//
// The frame logs nowhere and answers every question Yes, so that an output
// left by an earlier run is replaced. A recovery is scanned once and may be
// saved any number of times (each save starts a new SaveReport). Header-only:
// every bench_*.cc is a program of its own.
#ifndef SALVORAN_BENCH_BENCH_SESSION_H_
#define SALVORAN_BENCH_BENCH_SESSION_H_

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "parsers/parser_factory.h"
#include "platform/headless_frame.h"
#include "recovery/detection.h"
#include "recovery/open_recovery.h"
#include "recovery/recovery_context.h"
#include "recovery/sqlite_base.h"

namespace salvoran::bench {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double Megabytes(const std::string& path) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<double>(size) / 1e6;
}

// A scanned recovery. The frame is declared before the context so that the
// parser, which points at the frame, goes first.
struct BenchRecovery {
  HeadlessFrame frame;
  RecoveryContext context;
  ScanOutcome outcome = ScanOutcome::NotScanned;
  double scanSeconds = 0;  // detection, reader, page headers, schema, lost-page search

  bool scanned() const { return outcome != ScanOutcome::NotScanned && context.parser != nullptr; }
};

// Detects and scans path with the programs' parser factory.
inline std::unique_ptr<BenchRecovery> ScanForBench(const std::string& path) {
  auto recovery = std::make_unique<BenchRecovery>();
  recovery->frame.SetLogStream(nullptr);
  recovery->frame.SetAnswerPolicy([](const MessageRequest& request) {
    return request.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
  });
  const Clock::time_point start = Clock::now();
  const FileSettings settings = DetectFileSettings(path, recovery->frame);
  if (settings.formatVersion == kFormatNone || !IsFormatSupported(settings.formatVersion)) return recovery;
  BeginRecovery(recovery->context, recovery->frame, settings);
  recovery->outcome = RunScanWorker(recovery->context, recovery->frame, MakeParserForFormat);
  recovery->scanSeconds = SecondsSince(start);
  if (recovery->scanned()) recovery->frame.Tree().SetCheck(recovery->context.rootNode, true);
  return recovery;
}

// The rows the last save wrote into its tables.
inline int64_t RowsWritten(const RecoveryContext& context) {
  int64_t rows = 0;
  for (const TableSaveResult& table : context.saveReport.tables) rows += table.rowsInserted;
  return rows;
}

// What one timed save did.
struct SaveTiming {
  double seconds = 0;
  int64_t rows = 0;
  bool saved = false;
  size_t errors = 0;
  double outputMegabytes = 0;

  double RowsPerSecond() const { return seconds > 0 ? static_cast<double>(rows) / seconds : 0; }
};

// Times save(), which writes the checked objects of the recovery into
// outputPath and returns whether it did.
template <typename SaveFunction>
SaveTiming TimeSave(BenchRecovery& recovery, const std::string& outputPath, SaveFunction save) {
  std::error_code ignored;
  std::filesystem::remove(outputPath, ignored);
  SaveTiming timing;
  const Clock::time_point start = Clock::now();
  timing.saved = save();
  timing.seconds = SecondsSince(start);
  timing.rows = RowsWritten(recovery.context);
  timing.errors = recovery.context.saveReport.errors.size();
  timing.outputMegabytes = Megabytes(outputPath);
  return timing;
}

// A save through the parser into an SQLite output: SQLite 2 when sqlite2
// is set (SQLite 2 input only), else SQLite 3.
inline SaveTiming TimeSqliteSave(BenchRecovery& recovery, const std::string& outputPath, bool sqlite2) {
  RecoveryContext& context = recovery.context;
  context.sqlite2Output = sqlite2;
  context.outputPath = outputPath;
  return TimeSave(recovery, outputPath, [&] { return context.parser->CreateRecoveredDatabase(context.inputPath); });
}

}  // namespace salvoran::bench

#endif  // SALVORAN_BENCH_BENCH_SESSION_H_
