// What every fuzz target of the recovery core shares: the input bytes as a
// file on disk (the readers open paths), and a whole recovery of that file
// through the headless frame, as the program runs it.
//
// The frame logs nowhere and answers every Yes/No question No, so that no
// run can replace or write anything. After each run the harness checks that
// the input file still holds exactly the bytes it was given, and aborts (a
// finding for the fuzzer) when it does not.
#ifndef SALVORAN_FUZZ_FUZZ_RECOVERY_H_
#define SALVORAN_FUZZ_FUZZ_RECOVERY_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/headless_frame.h"
#include "recovery/recovery_context.h"

namespace salvoran::fuzz {

// A file of this process under the fastest temporary folder, removed when
// the process ends normally. One per process: libFuzzer runs one input at a
// time.
class InputFile {
 public:
  InputFile();
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Replaces the file's contents with bytes.
  void Write(std::span<const uint8_t> bytes) const;
  // Aborts when the file no longer holds exactly bytes.
  void ExpectUnchanged(std::span<const uint8_t> bytes) const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A headless frame that shows nothing and answers every question No.
void MakeSilent(HeadlessFrame& frame);

// Scans the file as formatVersion (kFormatSqlite2 or kFormatSqlite3) and
// loads, in preview mode, the rows of every table the scan listed, and
// counts them. The start offset, page size and encoding come from the
// detection when it finds that format, otherwise from the defaults of the
// format at offset 0, so that files with a damaged signature are scanned
// too.
void RecoverEveryTable(const std::string& path, int32_t formatVersion);

}  // namespace salvoran::fuzz

#endif  // SALVORAN_FUZZ_FUZZ_RECOVERY_H_
