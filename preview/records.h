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
#include "preview/registry_snapshot.h"

// The most values an --expect file may list.
constexpr std::size_t kMaxExpectedValues = 256;

// Reads an --expect file: a registry export's syntax (REGEDIT4 or version
// 5.00, read by the export reader), keys of HKEY_LOCAL_MACHINE only, values
// only (no key deletions), each value at most the kValueReadBytes that the
// launcher reads, at most kMaxExpectedValues of them and at least one. False,
// with error naming the file and why (its line, for a fault of the syntax).
bool ReadExpectFile(const std::u16string& file,
                    std::vector<ExpectedRecord>* records,
                    std::u16string* error);

// The findings of a file of records that would fail on some machines of a
// fleet: a record that must be there below a gate's own key
// (expect_gate_record), and two records that the 32-bit edition reads in one
// place and that expect different things of it (expect_record_conflict).
void AddExpectFindings(const std::vector<ExpectedRecord>& records,
                       std::vector<Finding>* findings);

// The keys and value names that the records and the restart sources read,
// for the snapshot to take.
void AddRecordReads(const std::vector<ExpectedRecord>& records,
                    std::vector<SnapshotKey>* keys,
                    std::vector<std::u16string>* names);

// Fills each record's found from the snapshot, as the launcher of the
// edition of use64BitView reads its gates: a key below SOFTWARE\WOW6432Node
// in the 32-bit view (the key below SOFTWARE that it names there), any other
// in the edition's view.
void ReadExpectedRecords(const RegistrySnapshot& snapshot, int use64BitView,
                         std::vector<ExpectedRecord>* records);

// Whether the machine holds the record as expected: yes, no, or unknown (its
// key is not in the export, or may not be read).
Tristate HoldsAsExpected(const ExpectedRecord& record);

// A value's type and data as the messages and the JSON show them: the text
// of a string, dword:N, or hex bytes; "none" for no value. With size, of a
// value whose first bytes data holds: what they show, and its size.
std::u16string DataText(bool present, std::uint32_t type,
                        const std::vector<std::uint8_t>& data);
std::u16string DataText(bool present, std::uint32_t type,
                        const std::vector<std::uint8_t>& data,
                        std::uint64_t size);

// What each place where Windows says that a restart is pending says, from
// the snapshot: pending where a key is there or a value holds data, unknown
// where either cannot be read (an export of SOFTWARE holds no SYSTEM).
std::vector<RestartSource> ReadRestartSources(const RegistrySnapshot& snapshot);

#endif  // PATCHLAUNCHER_PREVIEW_RECORDS_H_
