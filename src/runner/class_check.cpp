#include "runner/class_check.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "assumptions/basis/classes.h"
#include "base/format.h"
#include "inforce/classcounts.h"
#include "runner/line_checks.h"
#include "yamlx/open.h"

namespace quorvelin::runner {

namespace {

constexpr size_t classReadBuffer = 1 << 20;

// The file read in 1 MiB pieces, handed out as the reader asks for them.
yamlx::ByteSource bufferedSource(std::shared_ptr<platform::File> file) {
  struct state {
    std::shared_ptr<platform::File> file;
    std::unique_ptr<char[]> buf = std::make_unique<char[]>(classReadBuffer);
    size_t pos = 0, end = 0;
  };
  auto st = std::make_shared<state>();
  st->file = std::move(file);
  return [st](std::span<char> out) -> base::Result<size_t> {
    if (st->pos == st->end) {
      QV_ASSIGN_OR_RETURN(size_t n, st->file->Read(std::span<char>(st->buf.get(), classReadBuffer)));
      st->pos = 0;
      st->end = n;
      if (n == 0) return size_t{0};
    }
    const size_t n = std::min(out.size(), st->end - st->pos);
    std::memcpy(out.data(), st->buf.get() + st->pos, n);
    st->pos += n;
    return n;
  };
}

}  // namespace

base::Error checkLineClasses(const projection::Line& line, const shared& s) {
  // The check reads the basis once more; it is no input of the run.
  shared quiet = s;
  quiet.inputs = runInputs();
  base::Result<assumptions::Basis> basis = loadBasis(line, quiet);
  if (!basis) return {};
  const std::vector<assumptions::ClassInput> inputs = assumptions::ClassInputsOf(&*basis);
  if (assumptions::ClassesCovered(inputs)) return {};
  base::Result<projection::InforceLayout> layout = lineLayout(line, *basis);
  if (!layout) return {};
  base::Result<platform::File> file = yamlx::Open(line.Inforce);
  if (!file) return {};
  base::Result<projection::ClassTally> tally =
      projection::ClassCounts(bufferedSource(std::make_shared<platform::File>(std::move(*file))), *layout, line.Name,
                              line.KeepRecords);
  if (!tally || !tally->Counted) return {};
  return assumptions::ClassGapsErr(assumptions::ClassGaps(inputs, tally->Counts));
}

base::Error checkClasses(const Options& o, const shared& s, const std::vector<projection::Line>& lines) {
  if (o.RejectRows || o.RecordFilter) return {};
  std::vector<base::Error> errs;
  for (const projection::Line& line : lines) {
    if (projection::SalesOnly(line)) continue;
    if (base::Error err = checkLineClasses(line, s)) errs.push_back(base::Errorf("line %s: %w", line.Name, err));
  }
  return base::Join(std::move(errs));
}

}  // namespace quorvelin::runner
