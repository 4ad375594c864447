// Fuzz target of the plan file reader: arbitrary bytes as a plan CSV. The reader must end with
// rows or with problem lines (never both, never more than its bound, each one printable line),
// and a plan it accepts must read back the same from the CSV it is written as.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "front/front_export.h"
#include "front/front_plan_csv.h"
#include "fuzz_target.h"

namespace {

void Fail(const char* pWhat) {
    std::fprintf(stderr, "fuzz_plan: %s\n", pWhat);
    std::abort();
}

void CheckProblems(const std::vector<std::string>& problems) {
    if (problems.empty() || problems.size() > kMaxPlanProblems + 1) {
        Fail("a refusal without problem lines, or more than the bound");
    }
    for (const std::string& line : problems) {
        if (line.empty() || Printable(line) != line) {
            Fail("a problem line that is empty or not printable");
        }
    }
}

void CheckRoundTrip(const std::vector<PlanRow>& rows) {
    std::vector<PlanRow> back;
    std::vector<std::string> problems;
    if (ReadPlanCsv(WritePlanCsv(rows, true), &back, &problems) != 0 ||
        back.size() != rows.size()) {
        Fail("a written plan does not read back");
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        const PlanRow& a = rows[i];
        const PlanRow& b = back[i];
        if (a.line <= 0 || (a.serialNo.empty() && a.macAddr.empty())) {
            Fail("an accepted row without its line or without a device");
        }
        if (b.serialNo != Printable(a.serialNo) || b.macAddr != a.macAddr || b.ip != a.ip ||
            b.mask != a.mask || b.gateway != a.gateway) {
            Fail("a row reads back otherwise");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    const std::string bytes(reinterpret_cast<const char*>(pData), nSize);
    std::vector<PlanRow> rows;
    std::vector<std::string> problems;
    const int rc = ReadPlanCsv(bytes, &rows, &problems);
    if (rc == 1) {
        if (!rows.empty()) {
            Fail("rows beside problems");
        }
        CheckProblems(problems);
    } else if (rc != 0 || !problems.empty()) {
        Fail("neither rows nor problems");
    } else {
        CheckRoundTrip(rows);
    }
    return 0;
}
