/*
 * Supports the fuzz targets: InputFile keeps each input as a real file, and RecoverEveryTable runs
 * a scan, then a preview load and a row count of each listed table, all through a silent headless
 * frame. SettingsFor falls back to per-format defaults when detection disagrees, so files with
 * damaged headers still reach the parser.
 */
#include "fuzz/fuzz_recovery.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "recovery/catalog.h"
#include "recovery/detection.h"
#include "recovery/open_recovery.h"
#include "recovery/sqlite_base.h"
#include "parsers/parser_factory.h"

namespace salvoran::fuzz {
namespace {

std::string TemporaryFolder() {
  std::error_code error;
  // Prefers /dev/shm, which is kept in memory on Linux; otherwise the system temporary folder is
  // used. The error_code overload does not throw when the folder is missing.
  if (std::filesystem::is_directory("/dev/shm", error)) return "/dev/shm";
  return std::filesystem::temp_directory_path().string();
}

// The page size field of an SQLite 3 header when it holds a valid size.
uint64_t HeaderPageSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char field[18] = {};
  if (!in.read(field, sizeof field)) return 0;
  // Bytes 16 and 17 hold the size big-endian: 0x10 0x00 gives 4096. The value 1 stands for 65536,
  // which does not fit in two bytes.
  uint32_t size = uint32_t{static_cast<uint8_t>(field[16])} << 8 | static_cast<uint8_t>(field[17]);
  if (size == 1) return 65536;
  // n & (n - 1) is zero only for powers of two, so 1536 gives 0 and the caller falls back to 4096.
  if (size < 512 || (size & (size - 1)) != 0) return 0;
  return size;
}

FileSettings SettingsFor(const std::string& path, int32_t formatVersion, OwnerFrame& frame) {
  FileSettings detected = DetectFileSettings(path, frame);
  // Detection is used only when it found the requested format with a page size. Any other file is
  // still scanned as the requested format.
  if (detected.formatVersion == formatVersion && detected.pageSize != 0) return detected;
  FileSettings settings;
  settings.path = path;
  settings.formatVersion = formatVersion;
  settings.startOffset = 0;
  settings.utf8 = true;
  if (formatVersion == kFormatSqlite2) {
    settings.pageSize = 1024;
  } else {
    uint64_t size = HeaderPageSize(path);
    settings.pageSize = size != 0 ? size : 4096;
  }
  return settings;
}

void LoadEveryTable(RecoveryContext& context, HeadlessFrame& frame) {
  sqlite_base& parser = *context.parser;
  const std::vector<std::string> descriptors = parser.catalog().columnDescriptors;
  for (const std::string& text : descriptors) {
    ParsedDescriptor descriptor = ParseColumnDescriptor(text);
    if (!descriptor.valid) continue;
    frame.Grid().DeleteAllRows();
    frame.Grid().DeleteAllColumns();
    for (const std::string& column : descriptor.columns) frame.Grid().InsertColumn(column);
    context.loadMode = LoadMode::Preview;
    parser.LoadTableRecords(context.inputPath, descriptor.rootPage, static_cast<int>(descriptor.columns.size()),
                            descriptor.tableName, descriptor.keyMarker);
    // Reset before each count, so each table's count starts from zero.
    parser.rowCountAccumulator = 0;
    parser.CountTableRecords(context.inputPath, descriptor.rootPage);
  }
}

}  // namespace

InputFile::InputFile() {
  std::string pattern = TemporaryFolder() + "/salvoran-fuzz-XXXXXX";
  // mkstemp creates the file and fills in XXXXXX in place. Only the name is kept, and each Write
  // reopens it.
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) std::abort();
  ::close(fd);
  path_ = pattern;
}

InputFile::~InputFile() { std::remove(path_.c_str()); }

void InputFile::Write(std::span<const uint8_t> bytes) const {
  // trunc removes the previous input, so no bytes of a longer earlier input remain.
  std::ofstream out(path_, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::abort();
}

void InputFile::ExpectUnchanged(std::span<const uint8_t> bytes) const {
  std::ifstream in(path_, std::ios::binary);
  std::vector<uint8_t> now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The four-iterator equal also compares lengths, so a file that grew or shrank fails too.
  if (!std::equal(now.begin(), now.end(), bytes.begin(), bytes.end())) {
    std::fprintf(stderr, "the input file was changed by the recovery\n");
    std::abort();
  }
}

void MakeSilent(HeadlessFrame& frame) {
  frame.SetLogStream(nullptr);
  frame.SetAnswerPolicy([](const MessageRequest& request) {
    return request.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
  });
}

void RecoverEveryTable(const std::string& path, int32_t formatVersion) {
  HeadlessFrame frame;
  MakeSilent(frame);
  RecoveryContext context;
  FileSettings settings = SettingsFor(path, formatVersion, frame);
  BeginRecovery(context, frame, settings);
  // LoadEveryTable reads the parser from the context, so it runs only when a scan took place.
  if (RunScanWorker(context, frame, MakeParserForFormat) == ScanOutcome::NotScanned) return;
  LoadEveryTable(context, frame);
}

}  // namespace salvoran::fuzz
