/*
 * Turns a ScanReport into the JSON text laid out in json_report.h. ScanReportToJson writes the
 * top-level fields in their fixed order and hands each table, each list of indexes, views or
 * triggers, and the lost-page summary to a helper that builds that one object. The helpers share
 * no state and only read their input. The finished tree is dumped once at the end, so the whole
 * report is produced as one string.
 */
#include "cli/json_report.h"

#include <nlohmann/json.hpp>

namespace salvoran::cli {

namespace {

// ordered_json keeps the fields in the documented order.
using Json = nlohmann::ordered_json;

Json TableToJson(const TableEntry& table) {
  Json json;
  json["name"] = table.name;
  json["label"] = table.label;
  json["rootPage"] = table.rootPage;
  json["columns"] = table.columns;
  // An absent key column is written as JSON null rather than left out, so every table object
  // carries the same six fields.
  json["keyColumn"] = table.keyColumn ? Json(*table.keyColumn) : Json(nullptr);
  json["sql"] = table.sql;
  return json;
}

Json SchemaObjectsToJson(const std::vector<SchemaObjectEntry>& objects) {
  Json list = Json::array();
  for (const SchemaObjectEntry& object : objects) {
    Json json;
    json["name"] = object.name;
    json["label"] = object.label;
    json["sql"] = object.sql;
    list.push_back(std::move(json));
  }
  return list;
}

Json LostPagesToJson(const LostPagesEntry& lost) {
  Json json;
  json["searched"] = lost.searched;
  json["pages"] = lost.pages;
  Json tables = Json::array();
  for (const LostPagesTableEntry& table : lost.tables) {
    Json entry;
    entry["name"] = table.name;
    entry["pages"] = table.pages;
    entry["rows"] = table.rows;
    entry["duplicates"] = table.duplicates;
    tables.push_back(std::move(entry));
  }
  json["tables"] = std::move(tables);
  // The lostAndFound key is present either way, null when the scan found no rows for that table,
  // so a reader never has to test whether the field exists.
  if (lost.lostAndFound) {
    Json entry;
    entry["name"] = lost.lostAndFound->name;
    entry["pages"] = lost.lostAndFound->pages;
    entry["rows"] = lost.lostAndFound->rows;
    json["lostAndFound"] = std::move(entry);
  } else {
    json["lostAndFound"] = nullptr;
  }
  json["indexPages"] = lost.indexPages;
  json["schemaPages"] = lost.schemaPages;
  return json;
}

}  // namespace

std::string ScanReportToJson(const ScanReport& report) {
  Json json;
  json["format"] = report.format;
  json["startOffset"] = report.startOffset;
  json["pageSize"] = report.pageSize;
  json["encoding"] = report.encoding;
  json["pageCount"] = report.pageCount;
  Json tables = Json::array();
  for (const TableEntry& table : report.tables) tables.push_back(TableToJson(table));
  json["tables"] = std::move(tables);
  json["indexes"] = SchemaObjectsToJson(report.indexes);
  json["views"] = SchemaObjectsToJson(report.views);
  json["triggers"] = SchemaObjectsToJson(report.triggers);
  json["lostPages"] = LostPagesToJson(report.lostPages);
  json["messages"] = report.messages;
  json["complete"] = report.complete;
  // The dump uses two-space indentation and keeps non-ASCII characters as they are. The replace
  // handler puts U+FFFD in place of bytes that are not valid UTF-8, where the default handler
  // would throw on text taken from a damaged file.
  return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace salvoran::cli
