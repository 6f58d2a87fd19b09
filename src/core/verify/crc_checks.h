#pragma once

#include <string>

#include "core/database/working_database.h"
#include "core/verify/report_row.h"

namespace brannoc {

// "CRC32=" + file CRC-32 + " [" + ZX81 name + " | " + DOS name + "] allredy exist in the database."
std::string FileCrcRowText(const DatabaseItem& item);

// "BASIC_CRC32=" + BASIC CRC-32 + " [" + ZX81 name + " | " + DOS name +
// " ] The basic program allredy exist in the database."
std::string BasicCrcRowText(const DatabaseItem& item);

// Identical files: for every item I, in position order, the items J with I's file CRC-32,
// in position order, until one whose DOS name `Report1A` already names or whose key it holds;
// each such J is appended to report1A and marked "DUP". Gives the number of rows appended.
int Chk_CRC32_Files(WorkingDatabase& db, ReportList& report1A);

// Variant BASIC programs: as the file check on the BASIC CRC-32, the pass for I ending also at
// a partner that `Report1A` holds by key or whose BASIC CRC-32 is empty; each J appended to
// report1B is marked "CORE". Gives the number of rows appended.
int Chk_CRC32_Basic(WorkingDatabase& db, const ReportList& report1A, ReportList& report1B);

}  // namespace brannoc
