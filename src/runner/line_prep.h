// One line of business made ready to project: its liability basis, its
// engine configured for the run (scenario, earned-rate path), its in-force
// layout and the checks of its record inputs. A prepared line lives for the
// whole run and carries the line's state from one projection to the next.
//
// It also owns the access to the line's in-force file that the projection,
// the checks and the run log share: the file is read once through a 1 MiB
// buffer while its SHA-256 is taken from the same bytes.
//
//   QV_ASSIGN_OR_RETURN(auto pl, prepareLine(line, s));
//   QV_ASSIGN_OR_RETURN(openedInforce in, pl->openInforce(s));
//   while (auto mp = in.reader->Next()) { ... }   // pl->inforceSHA set once the end is read
//   QV_TRY(in.file->Close());
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "assumptions/basis/basis.h"
#include "base/error.h"
#include "engine/engine.h"
#include "inforce/inforce_reader.h"
#include "platform/files.h"
#include "runner/shared.h"
#include "settings/settings.h"
#include "yamlx/csv.h"

namespace quorvelin::runner {

// The in-force read is buffered by this much.
inline constexpr size_t InforceBufferBytes = 1 << 20;

// A stream that digests the bytes passing through it. `done` gets the
// finished digest (64 lower-case hex digits) once, when a read reports the
// end; a read that stops early never calls it.
yamlx::ByteSource hashingReader(yamlx::ByteSource r, std::function<void(const std::string&)> done);

// The stream read through a buffer of `bytes`: the inner stream is asked
// for whole buffers, whatever sizes the caller asks for.
yamlx::ByteSource bufferedSource(yamlx::ByteSource r, size_t bytes);

struct openedInforce;
struct heldRecords;

struct preparedLine {
  projection::Line line;
  std::shared_ptr<const assumptions::Basis> basis;
  std::shared_ptr<engine::Engine> engine;
  std::shared_ptr<const projection::InforceLayout> layout;
  ReserveBasisPtr resBasis;
  LedgerPtr ledger;
  std::map<std::string, double> factors;  // anchoring factors by group
  int64_t scenario = 0;                   // the run's single scenario (0: none)
  std::vector<std::string> unmapped;      // fields the line cannot use
  std::vector<double> nier;               // the earned-rate path given to the engine, or empty
  std::string inforceSHA;                 // once known
  projection::KeepTally keepTally;
  bool midTermWarned = false;
  bool faceChangeNoted = false;
  bool totalLabelWarned = false;
  bool recordNotesLogged = false;
  bool mayRepeat = false;
  bool heldTooLarge = false;
  std::shared_ptr<heldRecords> held;  // the line's records held in memory, or none

  // The line's in-force reader over its file; the caller closes the file.
  base::Result<openedInforce> openInforce(const shared& sh);
  // An in-force reader set up for the line over any byte stream.
  base::Result<std::unique_ptr<projection::InforceReader>> inforceReader(yamlx::ByteSource stream,
                                                                         const shared& sh) const;
  // The structure block that holds the line, or "".
  std::string readerBlock(const shared& sh) const;
  // Whether the reader ignores the secondary-guarantee fields.
  bool ignoresSG(const shared& sh) const;
  [[nodiscard]] base::Error setFundByDepositYear(projection::InforceReader& reader) const;
  // The run-log note on the change-in-fund basis' deposit years: records
  // without a fund by deposit year and records whose shares were scaled;
  // "" unless the reserve basis values on the change in fund and a count is
  // above 0.
  std::string fundByDepositYearNote(int64_t blank, int64_t scaled) const;
  // The in-force file's SHA-256; "" when the file cannot be read to its end.
  std::string inforceHash();
  // The records of the in-force file and how many of them `want` selects;
  // with `rejectRows`, rows the reader rejects are skipped and counted nowhere.
  base::Result<std::pair<int64_t, int64_t>> detailRecordCounts(
      const std::function<bool(const projection::ModelPoint&)>& want, bool rejectRows, const shared& sh);
  // Reads every record once; the first error.
  [[nodiscard]] base::Error checkRecords(const shared& sh);
};

// The reader and the open file it reads.
struct openedInforce {
  std::shared_ptr<platform::File> file;
  std::unique_ptr<projection::InforceReader> reader;
};

// The line prepared for the run, or the first error of its preparation.
base::Result<std::unique_ptr<preparedLine>> prepareLine(const projection::Line& line, const shared& sh);

// The earned-rate path a crediting rule follows when it does not read the
// asset pool's rate solved over the run: the financials' rates for the line,
// one a projection month, set on the engine. Empty when no rule reads one.
base::Result<std::vector<double>> earnedRatePath(const projection::Line& line, const assumptions::Basis& basis,
                                                 const shared& sh, engine::Engine& e);

// The data rows of an in-force file (the progress total): header and
// skipped rows and blank lines are not counted. 0 when the layout or the
// file cannot be opened; a read error ends the count with what was counted.
int64_t countRows(const std::string& path, const std::string& layoutPath);

// Whether the basis' universal life or indexed universal life block holds a
// secondary guarantee.
bool declaresSecondaryGuarantees(const assumptions::Basis& b);

// Whether some mortality table the basis can pick is "no_mortality.csv".
bool noMortality(const assumptions::Basis& basis);

}  // namespace quorvelin::runner
