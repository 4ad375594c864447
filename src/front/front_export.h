#pragma once

// The device list written out as both programs and the command line export it: CSV and JSON
// files ("Export List...", scoutcam-cli search --csv/--json) and tab-separated text for the
// clipboard. Device texts are made safe on the way: valid UTF-8, no control or bidirectional
// characters, and no CSV cell that a spreadsheet would take as a formula.

#include <string>
#include <vector>

#include "mc/mc_observer.h"

// The text as valid UTF-8: each byte that starts no valid sequence becomes U+FFFD.
std::string ValidUtf8(const std::string& text);
// Length of the valid UTF-8 sequence starting at text[i], or 0.
size_t Utf8Length(const std::string& text, size_t i);

// Valid UTF-8 with every character that could rewrite what a terminal or a spreadsheet shows
// around it (C0 and C1 controls, DEL, bidirectional overrides) replaced by '?'.
std::string Printable(const std::string& text);

// One CSV field: Printable, quoted when it holds ',' or '"', and with a leading apostrophe
// when it begins with '=', '+', '-' or '@', the common convention that keeps a spreadsheet
// from taking it as a formula.
std::string CsvField(const std::string& text);

// A JSON string literal of the text (valid UTF-8, controls escaped), and a JSON list of such.
std::string JsonString(const std::string& text);
std::string JsonList(const std::vector<std::string>& texts);

// The devices of one search with their marks: an address that several of them use (IP
// conflict), and, after an Auto Search (exactSearch false), an address outside the networks
// of the interface the answer came in on. CSV lines end in CR LF.
std::string FormatJson(const std::vector<CDiscoveryBean>& devices, bool exactSearch);
std::string FormatCsv(const std::vector<CDiscoveryBean>& devices, bool exactSearch);

// Rows as the list shows them (its columns, the Interface column included), one line each,
// cells separated by tabs, for the clipboard: a spreadsheet pastes them into cells. Tabs and
// line breaks inside a device's texts become blanks; no title line.
std::string FormatTabSeparated(const std::vector<CDiscoveryBean>& devices);

// The devices in address order, then by type, serial number, MAC and version, so that the
// order does not depend on the order of arrival.
void SortForExport(std::vector<CDiscoveryBean>* pDevices);

// The titles of the list's columns before the Interface column, and a device's cells there.
std::vector<std::string> ListTitles();
std::vector<std::string> ListCells(const CDiscoveryBean& device);

// Whether each device's address is used by another of them (an IP conflict), and whether each
// can be reached by unicast, in the order of devices.
struct DeviceMarks {
    std::vector<bool> conflict;
    std::vector<bool> reachable;
    std::string conflictCount;  // the total line's addition (ConflictCountText)
};
DeviceMarks MarkDevices(const std::vector<CDiscoveryBean>& devices, bool exactSearch);
