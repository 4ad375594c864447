#pragma once

// How the device list orders its rows by a column (DeviceColumn): addresses by their value,
// versions by their numeric parts, every other text without case in the order of the user's
// locale. Sorting is stable: rows that compare equal keep the order they had, so that a sort
// by one column and then by another orders by the second and, within it, by the first.

#include <functional>
#include <string>
#include <vector>

#include "mc/mc_observer.h"

// The bytes under which a text sorts: compared byte by byte (unsigned), they order texts as
// the user's locale does, without regard to case. UTF-8 text, as the cells hold it; on Linux
// the locale is the process's (LC_CTYPE, normally UTF-8, and LC_COLLATE, as
// setlocale(LC_ALL, "") set them), on Windows the user's.
std::string CollationKey(const std::string& text);

// The order of two records by the cells of a column: negative when a comes first, 0 when the
// two are equal in that column, positive when b comes first.
//   address: dotted quads by their value, before every other text, which goes by its text;
//   version: the runs of digits by their numeric value, the texts between them without case
//            (V4.0.9 before V4.0.15, v2 equal to V2, 1.010 equal to 1.10);
//   type, serial number, physical address: their texts without case, by the user's locale.
int CompareDevices(const CDiscoveryBean& a, const CDiscoveryBean& b, int column);

// Sorts rows by a column, stably: recordOf gives the record behind a row (a row key of the
// list, for example). Descending reverses the order of rows that differ and keeps the order
// of equal ones.
void SortRows(std::vector<int>* pRows, const std::function<const CDiscoveryBean&(int)>& recordOf,
              int column, bool ascending);

// The same for records held in a vector.
void SortDevices(std::vector<CDiscoveryBean>* pDevices, int column, bool ascending);
