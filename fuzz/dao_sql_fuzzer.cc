// The CREATE TABLE statements of our DAO classes over arbitrary text: the
// statement parser, and the type names on their own.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dao/jet_ddl.h"
#include "platform/dao/jet_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace salvoran::jet;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::u16string statement = Utf8ToUtf16(text);
  NewTable table;
  ParseCreateTable(statement, table);
  ColumnDef column;
  long typeSize = size > 0 ? static_cast<long>(data[0]) * 3 - 100 : -1;
  ColumnForType(statement, typeSize, column);
  return 0;
}
