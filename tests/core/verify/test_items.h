#pragma once

#include <string>
#include <vector>

#include "core/database/working_database.h"
#include "core/verify/report_row.h"

namespace brannoc::testing {

struct Row {
  std::string dos;
  std::string zx;
  std::string length;
  std::string crcFiles;
  std::string crcBasic;
};

inline WorkingDatabase MakeDatabase(const std::vector<Row>& rows) {
  WorkingDatabase db;
  for (const Row& row : rows) {
    const int position = db.AppendItem(row.dos);
    db.SetField(position, kZxName, row.zx);
    db.SetField(position, kLength, row.length);
    db.SetField(position, kCrc32Files, row.crcFiles);
    db.SetField(position, kCrc32Basic, row.crcBasic);
  }
  return db;
}

// Of a plain list or of a verification's list.
template <class List>
std::vector<std::string> Keys(const List& list) {
  std::vector<std::string> keys;
  for (const ReportRow& row : list) keys.push_back(row.key);
  return keys;
}

template <class List>
std::vector<std::string> Texts(const List& list) {
  std::vector<std::string> texts;
  for (const ReportRow& row : list) texts.push_back(row.text);
  return texts;
}

inline std::vector<std::string> Icons(const WorkingDatabase& db) {
  std::vector<std::string> icons;
  for (const DatabaseItem& item : db.Items()) icons.push_back(item.icon);
  return icons;
}

inline std::vector<std::string> DosNames(const WorkingDatabase& db) {
  std::vector<std::string> names;
  for (const DatabaseItem& item : db.Items()) names.push_back(item.fields[kDosName]);
  return names;
}

}  // namespace brannoc::testing
