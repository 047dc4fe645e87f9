/*
 * Looks up output kinds in kOutputTargets by their --to name, builds the help list from the same
 * table, and works out where a save goes. OutputPathFor uses the case-insensitive suffix test and
 * WithoutExtension so that the kind's extension replaces or follows the file name.
 */
#include "cli/output_target.h"

#include <cstring>
#include <string_view>

#include "recovery/text.h"

namespace salvoran::cli {

namespace {

bool EndsWithIgnoringCase(const std::string& text, const char* suffix) {
  const size_t length = std::strlen(suffix);
  return text.size() >= length && EqualsIgnoreCaseAscii(std::string_view(text).substr(text.size() - length), suffix);
}

// path without the extension of its file name; a name that starts with its
// only dot (".hidden") has none.
std::string WithoutExtension(const std::string& path) {
  // Only '/' separates folders. In "a.b/shop" the last dot (1) lies before the name's start (4),
  // so the path comes back unchanged. In "dir/.hidden" the dot sits at the name's start, which
  // counts as no extension.
  const size_t nameStart = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= nameStart) return path;
  return path.substr(0, dot);
}

}  // namespace

const OutputTargetInfo& InfoOf(const std::string& name) {
  for (const OutputTargetInfo& info : kOutputTargets) {
    if (name == info.name) return info;
  }
  // An unknown name falls back to the first row, sqlite3, instead of failing.
  return kOutputTargets.front();
}

std::string OutputTargetHelp() {
  std::string text;
  for (const OutputTargetInfo& info : kOutputTargets) {
    if (!text.empty()) text += ", ";
    text += std::string(info.name) + " (" + info.description + ")";
  }
  return text;
}

std::string OutputPathFor(const OutputTargetInfo& info, const std::string& input, const std::string& output) {
  if (info.extension == nullptr) return output.empty() ? MakeRepairedPath(input) : output;
  // An --output of "out.MDB" is kept as it is for the mdb kind, while "out" becomes "out.mdb".
  if (!output.empty()) return EndsWithIgnoringCase(output, info.extension) ? output : output + info.extension;
  // For "data/shop.db" the repaired path is made from "data/shop", and ".mdb" is then added to it.
  return MakeRepairedPath(WithoutExtension(input)) + info.extension;
}

}  // namespace salvoran::cli
