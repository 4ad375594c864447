#pragma once

// A plan as a CSV file: read by "Import Plan..." and scoutcam-cli apply, written by the plan
// window, scoutcam-cli plan and apply. A plan file is data only: no cell is ever evaluated.

#include <cstddef>
#include <string>
#include <vector>

#include "front/front_plan.h"

// Most bytes and rows a plan file may have, and most problem lines told about one.
const size_t kMaxPlanBytes = 4 * 1024 * 1024;
const size_t kMaxPlanRows = 65536;
const size_t kMaxPlanProblems = 100;

// Reads a plan file's bytes: an optional UTF-8 byte order mark, a header line naming the
// columns mac and/or serial, ip, mask and gateway (any order, any letter case; other columns
// are passed over), then one device a line; LF or CR LF; blank lines are passed over. A cell
// may be quoted ("a ""b"""); blanks around its text are dropped, also inside quotes. A cell
// beginning with '=', '+', '-' or '@' is refused as a formula unless an apostrophe precedes it (as
// the written plans and exported lists protect such text), which is dropped. An empty gateway is
// none (0.0.0.0). 0 with *pRows (line, serialNo, macAddr, ip, mask, gateway; to be matched with
// MatchPlanRows), or 1 with one line per problem in *pProblems (at most kMaxPlanProblems, then how
// many more): a file above kMaxPlanBytes or of more than kMaxPlanRows rows, bytes that are not
// UTF-8, a missing or repeated column, a row of another number of cells than the header, an
// unclosed quote, a formula, an address or MAC that is none, a row naming no device, and a device
// named twice.
int ReadPlanCsv(const std::string& bytes, std::vector<PlanRow>* pRows,
                std::vector<std::string>* pProblems);

// The plan as CSV: serial,mac,current,ip,mask,gateway (current: the device's address now) and,
// withState, the state of each row (PlanStateText); CR LF line ends, every cell made safe as
// the exported list's are (CsvField). ReadPlanCsv reads it back.
std::string WritePlanCsv(const std::vector<PlanRow>& rows, bool withState);
