#include "runner/grouping.h"

#include <utility>

#include "base/format.h"
#include "base/path.h"
#include "base/strings.h"
#include "platform/files.h"
#include "runner/detail.h"
#include "runner/record_file.h"

namespace quorvelin::runner {

namespace {

// The grouped source, owned, with every model point it gives shown to the
// capture.
class capturedGroups final : public projection::Source {
 public:
  capturedGroups(engine::GroupedSource g, capture* capt) : g_(std::move(g)), capt_(capt) {}
  base::Result<projection::ModelPoint> Next() override {
    base::Result<projection::ModelPoint> mp = g_.Next();
    if (mp && capt_) capt_->addGrouped(*mp);
    return mp;
  }
  engine::GroupStats Stats() const { return g_.Stats(); }

 private:
  engine::GroupedSource g_;
  capture* capt_;
};

// A held source that keeps the held records it reads alive.
class replayedGroups final : public projection::Source {
 public:
  explicit replayedGroups(std::shared_ptr<const heldRecords> held) : held_(std::move(held)), src_(held_->grouped) {}
  base::Result<projection::ModelPoint> Next() override { return src_.Next(); }

 private:
  std::shared_ptr<const heldRecords> held_;
  heldSource src_;
};

closer groupsCloser(std::shared_ptr<groupsFile> gf, std::function<engine::GroupStats()> stats, std::ostream& log) {
  return closer{
      .close = [gf, stats = std::move(stats), &log]() -> base::Error { return gf->finish(stats(), log); },
      .abort = [gf] { gf->abort(); },
  };
}

}  // namespace

base::Result<std::shared_ptr<groupsFile>> newGroupsFile(const std::string& dir) {
  auto gf = std::make_shared<groupsFile>();
  if (dir.empty()) return gf;
  gf->path = base::filepath::Join({dir, groupsFileName});
  QV_ASSIGN_OR_RETURN(gf->out, newCSVOut(gf->path));
  if (base::Error err = gf->out->writer().Write({"id", "model_point"})) {
    gf->out->abort();
    return err;
  }
  csvOut* out = gf->out.get();
  gf->onRecord = [out](const std::string& id, const std::string& point) -> base::Error {
    return out->writer().Write({id, point});
  };
  return gf;
}

base::Error groupsFile::finish(const engine::GroupStats& st, std::ostream& log) {
  if (out) {
    QV_TRY(out->close());
    if (st.Records == st.ModelPoints) QV_TRY(platform::Remove(path));
  }
  log << base::Sprintf("grouped     %d records into %d model points%s (-seriatim projects each record)\n", st.Records,
                       st.ModelPoints, st.GaveUp ? "; mostly unique, so the rest were projected one by one" : "");
  for (const std::string& w : st.Warnings) log << base::Sprintf("warning     %s\n", w);
  return {};
}

void groupsFile::abort() {
  if (out) out->abort();
}

base::Result<groupedRecords> groupRecords(const engine::Engine& e, projection::Source& src, std::string_view detail,
                                          const std::string& dir, std::ostream& log, capture* capt) {
  QV_ASSIGN_OR_RETURN(std::shared_ptr<groupsFile> gf, newGroupsFile(dir));
  std::function<base::Error(const std::string&, const std::string&)> hook = gf->onRecord;
  if (capt) hook = capt->onRecord(std::move(hook));
  base::Result<engine::GroupedSource> g = e.Group(src, detailFilter(detail), hook);
  if (!g) {
    gf->abort();
    return g.error();
  }
  auto source = std::make_unique<capturedGroups>(std::move(*g), capt);
  capturedGroups* view = source.get();
  closer files = groupsCloser(
      gf,
      [view, capt] {
        engine::GroupStats st = view->Stats();
        if (capt) capt->setGroupStats(st);
        return st;
      },
      log);
  return groupedRecords{std::move(source), std::move(files)};
}

base::Result<groupedRecords> replayGroups(std::shared_ptr<const heldRecords> held, const std::string& dir,
                                          std::ostream& log) {
  QV_ASSIGN_OR_RETURN(std::shared_ptr<groupsFile> gf, newGroupsFile(dir));
  if (gf->onRecord) {
    for (const auto& [record, point] : held->pairs) {
      if (base::Error err = gf->onRecord(record, point)) {
        gf->abort();
        return err;
      }
    }
  }
  engine::GroupStats st = held->groupStats;
  closer files = groupsCloser(gf, [st] { return st; }, log);
  return groupedRecords{std::make_unique<replayedGroups>(std::move(held)), std::move(files)};
}

base::Error setDetailOptions(preparedLine& pl, const Options& o, const shared& sh, const std::string& dir,
                             engine::RunOptions& opts) {
  const std::string spec = base::TrimSpace(o.Detail);
  if (spec.empty() || dir.empty()) return {};
  std::function<bool(const projection::ModelPoint&)> want = detailFilter(spec);
  const bool inforce = !pl.line.Inforce.empty();
  auto rows = [&] { return inforce ? countRows(pl.line.Inforce, pl.line.InforceLayout) : int64_t{0}; };
  if (spec == "all") {
    opts.Records = rows();
  } else if (inforce && pl.line.AllowDuplicateIDs) {
    // Identifiers may repeat, so only a read tells how many records the
    // list selects; none selected leaves the projection without detail.
    QV_ASSIGN_OR_RETURN(auto counts, pl.detailRecordCounts(want, o.RejectRows, sh));
    if (counts.second == 0) return {};
    opts.Records = counts.first;
    opts.DetailMax = counts.second;
  } else {
    opts.DetailMax = static_cast<int64_t>(base::Split(spec, ",").size());
    opts.Records = rows();
  }
  opts.Detail = std::move(want);
  auto names = std::make_shared<detailNames>();
  opts.OnDetail = [names, dir](const engine::Result& r) -> base::Error {
    return writeCashFlows(base::filepath::Join({dir, names->next(r.ModelPointID)}), r);
  };
  return {};
}

}  // namespace quorvelin::runner
