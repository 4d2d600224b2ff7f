// The records that a verification reads beside the launcher's: what a
// successful run leaves, as a file of the package maker's says (--expect),
// and the places where Windows says that a restart is pending, which the
// deployment engines check.
#ifndef PATCHLAUNCHER_PREVIEW_RECORDS_H_
#define PATCHLAUNCHER_PREVIEW_RECORDS_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "preview/plan.h"
#include "preview/registry_fill.h"

// The most values an --expect file may list.
constexpr std::size_t kMaxExpectedValues = 256;

// Reads an --expect file: a registry export's syntax (REGEDIT4 or version
// 5.00, read by the export reader), keys of HKEY_LOCAL_MACHINE only, values
// only (no key deletions), each value at most the 260 bytes that the
// launcher reads, at most kMaxExpectedValues of them and at least one. False,
// with error naming the file and why (its line, for a fault of the syntax).
bool ReadExpectFile(const std::u16string& file,
                    std::vector<ExpectedRecord>* records,
                    std::u16string* error);

// The keys and value names that the records and the restart sources read,
// for the snapshot to take.
void AddRecordReads(const std::vector<ExpectedRecord>& records,
                    std::vector<SnapshotKey>* keys,
                    std::vector<std::u16string>* names);

// Fills each record's found from the snapshot: a key below
// SOFTWARE\WOW6432Node of a 64-bit Windows in its 32-bit view, as a 64-bit
// export writes it; any other in the 64-bit view (the one registry of a
// 32-bit Windows).
void ReadExpectedRecords(bool windows64, std::vector<ExpectedRecord>* records);

// Whether the machine holds the record as expected: yes, no, or unknown (its
// key is not in the export, or may not be read).
Tristate HoldsAsExpected(const ExpectedRecord& record);

// A value's type and data as the messages and the JSON show them: the text
// of a string, dword:N, or hex bytes; "none" for no value.
std::u16string DataText(bool present, std::uint32_t type,
                        const std::vector<std::uint8_t>& data);

// Each place where a restart is pending, from the snapshot.
std::vector<RestartSource> ReadRestartSources();

#endif  // PATCHLAUNCHER_PREVIEW_RECORDS_H_
