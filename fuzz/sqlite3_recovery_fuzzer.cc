// A whole SQLite 3 recovery of arbitrary bytes: the scan, then the rows
// and the row count of every table it listed.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_recovery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace salvoran;
  static const fuzz::InputFile input;
  std::span<const uint8_t> bytes(data, size);
  input.Write(bytes);
  fuzz::RecoverEveryTable(input.path(), kFormatSqlite3);
  input.ExpectUnchanged(bytes);
  return 0;
}
