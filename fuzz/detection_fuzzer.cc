// Detection over arbitrary bytes: the signature search, the header fields
// and the encoding guess must accept any file.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_recovery.h"
#include "recovery/detection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace salvoran;
  static const fuzz::InputFile input;
  std::span<const uint8_t> bytes(data, size);
  input.Write(bytes);
  HeadlessFrame frame;
  fuzz::MakeSilent(frame);
  FileSettings settings = DetectFileSettings(input.path(), frame);
  if (settings.formatVersion != kFormatNone && settings.startOffset >= size) __builtin_trap();
  GuessTextEncoding(bytes);
  input.ExpectUnchanged(bytes);
  return 0;
}
