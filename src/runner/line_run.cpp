#include "runner/line_run.h"

#include <functional>
#include <optional>

#include "base/format.h"
#include "base/io.h"
#include "base/path.h"
#include "base/strings.h"
#include "engine/run.h"
#include "modelpoint/products.h"
#include "platform/files.h"
#include "runner/grouping.h"
#include "runner/held.h"
#include "runner/line_log.h"
#include "runner/line_output.h"
#include "runner/load_report.h"
#include "runner/policy_summary.h"
#include "runner/stored.h"

namespace quorvelin::runner {

using engine::RunResult;
using engine::TotalKey;
using projection::ModelPoint;

base::Result<std::string> lineDir(const std::string& out, const std::string& line) {
  if (out.empty()) return std::string();
  // A line built in code has not passed the projection file's name rule.
  if (!projection::IsSafeName(line)) {
    return base::Errorf("line %q cannot name a folder: use letters, digits, _ and -", line);
  }
  return base::filepath::Join({out, line});
}

namespace {

// A source that shows each record it passes on to every observer, in order.
class observedSource final : public projection::Source {
 public:
  explicit observedSource(projection::Source& src) : src_(src) {}
  void add(std::function<void(const ModelPoint&)> see) { see_.push_back(std::move(see)); }
  base::Result<ModelPoint> Next() override {
    base::Result<ModelPoint> mp = src_.Next();
    if (mp) {
      for (auto& s : see_) s(*mp);
    }
    return mp;
  }

 private:
  projection::Source& src_;
  std::vector<std::function<void(const ModelPoint&)>> see_;
};

// The engine as the reader's projection check sees it: a record that
// fails to project is a rejected row.
struct projectionCheck {
  const engine::Engine* e;
  std::unique_ptr<projection::CashFlows> NewCashFlows() { return e->NewCashFlows(); }
  base::Error ProjectInto(projection::CashFlows& cf, const ModelPoint& mp) {
    base::Result<engine::Summary> s = e->ProjectInto(cf, mp);
    return s ? base::Error() : s.error();
  }
};

// A source with no records.
class emptySource final : public projection::Source {
 public:
  base::Result<ModelPoint> Next() override { return base::ErrEOF(); }
};

// What the record source saw, whichever source it was.
struct readOuts {
  layout::ReadStats stats;
  std::optional<projection::KeepTally> keep;
  int64_t ignoredSG = 0, oldTimings = 0, faceChanges = 0;
  std::pair<int64_t, int64_t> fundCounts;  // records without a fund by deposit year, records scaled
  std::vector<layout::IgnoredEntry> ignored;
  std::vector<projection::BlankField> blanks;
  std::vector<std::string> tableMisses;
};

readOuts fromReader(const projection::InforceReader& r) {
  readOuts out;
  out.stats = r.Stats();
  if (const projection::KeepTally* k = r.KeepCounts()) out.keep = *k;
  out.ignoredSG = r.IgnoredSecondaryGuarantees();
  out.oldTimings = r.OldPaymentTimings();
  out.faceChanges = r.FaceChanges();
  out.fundCounts = r.FundByDepositYearCounts();
  if (auto ig = r.Ignored()) out.ignored = std::move(*ig);
  out.blanks = r.BlankFields();
  out.tableMisses = r.TableMissNotes();
  return out;
}

readOuts fromHeld(const heldRecords& h) {
  readOuts out;
  out.stats = h.stats;
  out.keep = h.keep;
  out.ignoredSG = h.ignoredSG;
  out.oldTimings = h.oldTimings;
  out.faceChanges = h.faceChanges;
  out.fundCounts = h.fundCounts;
  out.ignored = h.ignored;
  out.blanks = h.blanks;
  out.tableMisses = h.tableMisses;
  return out;
}

const char* const sgFields =
    "sg_status, shadow_account_value, sg_premiums_paid, sg_minimum_due, sg_specified_premium, sg_deficit, "
    "premium_pattern, sg_lost_guarantees, sg_failed_last_test";

// The steps after a successful engine run: the read-outs in the log, the
// anchoring and the line result.
base::Result<lineResult> finishLine(preparedLine& pl, const Options& o, const shared& sh, const std::string& dir,
                                    std::ostream& log, RunResult res, const readOuts& ro, const rejectedFile& sink,
                                    std::shared_ptr<loadReport> report) {
  const std::string& name = pl.line.Name;
  if (ro.keep && ro.keep->Read > 0) pl.keepTally = *ro.keep;
  lineResult lr;
  auto warn = [&](const std::string& text) {
    log << text << "\n";
    lr.readWarnings.push_back(text);
  };
  if (ro.ignoredSG > 0) {
    warn(base::Sprintf("warning     %s: sensitivity %s has no secondary guarantees, so the in-force fields %s are "
                       "ignored (%d records set them)",
                       name, sh.sensitivity, sgFields, ro.ignoredSG));
  }
  if (ro.oldTimings > 0) {
    warn(base::Sprintf("warning     %s: %d records give payment_timing arrears or advance; they are read as immediate "
                       "and due, the values that replaced them. Write immediate or due in the in-force file (or the "
                       "layout's values table); quorvelin upgrade rewrites them in the layout",
                       name, ro.oldTimings));
  }
  for (const projection::BlankField& b : ro.blanks) {
    warn(base::Sprintf("warning     %s: %d records leave %s blank: run at %s", name, b.N, b.Label, b.Blank));
  }
  for (const std::string& n : ro.tableMisses) warn(base::Sprintf("note        %s: %s", name, n));
  if (std::string n = pl.fundByDepositYearNote(ro.fundCounts.first, ro.fundCounts.second); !n.empty()) warn(n);

  lineInfo info;
  for (const auto& [key, agg] : res.Groups) info.unanchored[key] = agg.OpeningReserve;
  info.ledger = pl.ledger;
  info.rejected = ro.stats.Rejected;
  info.rejectedReasons = sink.reasons();

  if (o.LoadReport) {
    if (!pl.line.KeepRecords.empty()) {
      log << base::Sprintf("loaded      %d in-force rows: %d left out by keep_records, %d accepted, %d rejected\n",
                           ro.stats.Read, ro.stats.LeftOut, ro.stats.Accepted, ro.stats.Rejected);
    } else {
      log << base::Sprintf("loaded      %d in-force rows: %d accepted, %d rejected\n", ro.stats.Read,
                           ro.stats.Accepted, ro.stats.Rejected);
    }
    if (ro.stats.Filtered > 0) {
      log << base::Sprintf("scope       %d in-force rows out of the run's scope: not projected, not rejected\n",
                           ro.stats.Filtered);
    }
  }
  if (pl.heldTooLarge) log << heldNote(name) << "\n";
  if (ro.stats.Rejected > 0) log << rejectedNote(ro.stats.Rejected, dir) << "\n";

  std::string faceNote;
  if (sh.nfBasis) {
    auto nf = sh.nfBasis->find(name);
    faceNote = faceChangeNote(name, nf != sh.nfBasis->end() ? nf->second.get() : nullptr, ro.faceChanges);
  } else {
    faceNote = faceChangeNote(name, nullptr, ro.faceChanges);
  }
  if (!faceNote.empty() && !pl.faceChangeNoted) {
    log << faceNote << "\n";
    pl.faceChangeNoted = true;
  }

  printResultWarnings(pl, log, res);

  if (report) {
    info.face[TotalKey] = report->total.face;
    for (const auto& [group, t] : report->byGroup) info.face[group] = t.face;
    report->stats = ro.stats;
    report->keep = ro.keep;
    report->ignored = ro.ignored;
  }
  if (pl.resBasis && pl.resBasis->Anchor && !projection::SalesOnly(pl.line)) {
    QV_ASSIGN_OR_RETURN(std::string anchored, anchorLine(*pl.resBasis, pl.ledger, pl.factors, res, info));
    log << anchored;
  }

  lr.res = std::move(res);
  lr.info = std::move(info);
  lr.report = std::move(report);
  lr.grouped = !o.Seriatim;
  lr.inforceSHA = pl.inforceSHA;
  lr.faceChangeNote = std::move(faceNote);
  return lr;
}

}  // namespace

policySwitches policySwitchesOf(const preparedLine& pl) {
  const projection::Line& line = pl.line;
  const assumptions::Basis& b = *pl.basis;
  // The maturity income is one of the minimum cash value's Model 805 terms;
  // only it adds a policy column.
  auto maturityIncome = [](const assumptions::ContractTerms& c) {
    return c.MinimumCashValue.MaturityIncome.has_value();
  };
  policySwitches sw;
  sw.fia = projection::TakesLayoutField(line.Product, "strategies");
  sw.sg = projection::TakesLayoutField(line.Product, "sg_status") && declaresSecondaryGuarantees(b);
  sw.prem = (b.Premium && (b.Premium->Modified() || b.Premium->SteppedRates())) ||
            pl.layout->Layout().Maps("modal_premium_by_policy_year");
  // The dividend block holds no reversionary bonus yet, so `bonus` stays off.
  sw.nb = projection::SalesOnly(line);
  sw.cb = b.Chargebacks.has_value();
  sw.mi = (b.AccountValue && maturityIncome(b.AccountValue->Contract)) ||
          (b.FixedIndexedAnnuity && maturityIncome(b.FixedIndexedAnnuity->Contract));
  return sw;
}

base::Result<lineResult> projectLine(preparedLine& pl, std::stop_token stop, const Options& o, const shared& sh,
                                     const std::string& dir, std::ostream& log) {
  const projection::Line& line = pl.line;
  const layout::Layout& lay = pl.layout->Layout();
  auto sink = std::make_shared<rejectedFile>("", lay.Delimiter, lay.FixedWidth);

  if (o.unitRules) {
    if (projection::SalesOnly(line)) {
      return base::Errorf("%s: unit rules (%s) group in-force records; a new business line has none", line.Name,
                          o.unitRules->Name);
    }
    QV_TRY(o.unitRules->CheckStickyLine(pl.layout.get(), line));
    projection::Line withSG = line;
    withSG.SecondaryGuarantees = pl.ignoresSG(sh) ? false : withSG.SecondaryGuarantees;
    pl.engine->SetUnitRules(o.unitRules, o.unitYearEnd, o.unitResults, withSG);
  } else {
    pl.engine->SetUnitRules(nullptr, o.unitYearEnd, nullptr, line);
  }

  const bool observed =
      o.LoadReport || pl.ledger != nullptr || projection::TakesLayoutField(line.Product, "strategies");

  if (!dir.empty()) {
    const std::string path = base::filepath::Join({dir, "rejected_records.csv"});
    if (base::Error err = platform::Remove(path); err && !base::Is(err, platform::ErrNotExist())) return err;
    sink = std::make_shared<rejectedFile>(path, lay.Delimiter, lay.FixedWidth);
  }

  // Held records of an earlier projection of the line, when they still fit.
  std::string key;
  std::vector<std::shared_ptr<const void>> pins;
  bool useHeld = false;
  if (pl.mayRepeat && !pl.heldTooLarge && !o.RejectRows && sh.held) {
    std::tie(key, pins) = readerKey(pl, observed, o, sh);
    useHeld = pl.held && pl.held->key == key;
  }

  projectionCheck check{pl.engine.get()};  // outlives the reader that calls it
  std::optional<openedInforce> in;
  std::unique_ptr<heldSource> held;
  std::unique_ptr<capture> cap;
  projection::Source* src = nullptr;
  struct fileCloser {
    std::optional<openedInforce>& in;
    ~fileCloser() {
      if (in && in->file) (void)in->file->Close();
    }
  } closeFile{in};
  // A held line keeps raw records only when they must pass the observers
  // again or are projected one by one; else its model points alone.
  const bool hasRaw = o.Seriatim || observed;
  emptySource none;
  if (useHeld) {
    held = std::make_unique<heldSource>(pl.held->raw);
    src = pl.held->hasRaw ? static_cast<projection::Source*>(held.get()) : &none;
  } else {
    QV_ASSIGN_OR_RETURN(openedInforce opened, pl.openInforce(sh));
    in = std::move(opened);
    projection::InforceReader& r = *in->reader;
    if (o.unitRules) {
      r.SetUnitCheck(projection::UnitCheckOf(
          projection::BindUnitRules(o.unitRules, line, o.unitYearEnd, o.unitResults)));
    }
    if (o.RejectRows) {
      r.Reject = [sink](const layout::Rejection& bad) { sink->reject(bad); };
      r.SetProjectionCheck(check);
    }
    if (o.RecordFilter) {
      r.SetFilter(o.RecordFilter);
      r.RequireUniqueIDs("scope filters");
    }
    src = &r;
    if (!key.empty()) cap = std::make_unique<capture>(key, pins, hasRaw, sh.held);
  }

  observedSource chain(*src);
  if (cap && hasRaw) chain.add([c = cap.get()](const ModelPoint& mp) { c->addRaw(mp); });
  std::shared_ptr<loadReport> report;
  if (o.LoadReport || pl.ledger) {
    std::vector<std::string> attrs = lay.Attributes();
    report = std::make_shared<loadReport>(
        newLoadReport(sh.settings->ValuationDate.value_or(base::Date()), attrs, line));
    for (const std::string& w : pl.unmapped) report->warnings.emplace_back("unmapped_field", w);
    chain.add([r = report.get()](const ModelPoint& mp) { r->observe(mp); });
  }

  engine::RunOptions ro;
  ro.Workers = o.Workers;
  ro.BatchSize = o.Batch;
  if (o.unitRules) {
    const projection::unitBinding* units = pl.engine->Units();
    ro.GroupBy = [units](const ModelPoint& mp) {
      base::Result<std::string> u = projection::UnitOf(units, mp);
      return u ? *u : std::string();
    };
    ro.GroupByName = o.unitRules->Name;
  } else {
    ro.GroupBy = [](const ModelPoint& mp) { return mp.PlanCode; };
    ro.GroupByName = "plan_code";
  }
  if (o.Progress) {
    ro.OnBatch = [p = o.Progress](int64_t n) { p->Done.fetch_add(n); };
  }

  std::vector<closer> closers;
  // The sink makes its file on the first rejected row; dropping the sink
  // discards a file it began, so its abort has nothing to do.
  closers.push_back({[sink] { return sink->close(); }, [] {}});
  struct abortAll {
    std::vector<closer>& cs;
    bool done = false;
    ~abortAll() {
      if (done) return;
      for (closer& c : cs) c.abort();
    }
  } guard{closers};

  if (!dir.empty()) {
    QV_TRY(platform::MkdirAll(dir, 0755));
    if (o.PolicySummary) {
      QV_ASSIGN_OR_RETURN(std::shared_ptr<policySummary> ps,
                          newPolicySummaryWriter(base::filepath::Join({dir, "policy_summary.csv"}),
                                                 policySwitchesOf(pl), lay.Attributes()));
      ro.OnPolicy = [ps](const engine::Summary& s) { return ps->Row(s); };
      closers.push_back({[ps] { return ps->close(); }, [ps] { ps->abort(); }});
    }
  }

  QV_TRY(setDetailOptions(pl, o, sh, dir, ro));

  projection::Source* engineSrc = &chain;
  std::unique_ptr<projection::Source> grouped;
  if (!o.Seriatim && !projection::SalesOnly(line)) {
    base::Result<groupedRecords> g = base::Error();
    if (useHeld) {
      if (observed && pl.held->hasRaw) {
        for (;;) {
          base::Result<ModelPoint> mp = chain.Next();
          if (mp) continue;
          if (base::Is(mp.error(), base::ErrEOF())) break;
          return mp.error();
        }
      }
      g = replayGroups(pl.held, dir, log);
    } else {
      g = groupRecords(*pl.engine, chain, o.Detail, dir, log, cap.get());
    }
    if (!g) return g.error();
    closers.insert(closers.begin(), std::move(g->files));
    grouped = std::move(g->source);
    engineSrc = grouped.get();
  }

  base::Result<RunResult> res = pl.engine->Run(stop, *engineSrc, ro);
  if (!res) return res.error();
  for (closer& c : closers) {
    if (base::Error err = c.close()) return err;
  }
  guard.done = true;

  readOuts outs;
  if (useHeld) {
    outs = fromHeld(*pl.held);
  } else {
    outs = fromReader(*in->reader);
    if (cap) cap->finish(pl, *in->reader);
  }
  return finishLine(pl, o, sh, dir, log, std::move(*res), outs, *sink, std::move(report));
}

base::Outcome<lineResult> project(preparedLine& pl, std::stop_token stop, const Options& o, const shared& sh,
                                  const std::string& dir, std::ostream& log) {
  base::Result<lineResult> lr = projectLine(pl, stop, o, sh, dir, log);
  if (!lr || dir.empty()) return lr;
  base::Error err = writeLine(pl, dir, *lr, o, sh);
  return base::Outcome<lineResult>(std::move(*lr), err);
}

base::Result<lineResult> projectLogged(preparedLine& pl, std::stop_token stop, const Options& o, const shared& sh,
                                       const std::string& dir, const std::string& note) {
  std::ostream& log = o.Log != nullptr ? *o.Log : discardLog();
  headerFirst hf(&log, [&pl, &sh, note](std::ostream& w) {
    printHeader(pl, w, sh);
    if (!note.empty()) w << note << "\n";
  });
  base::Outcome<lineResult> lr = project(pl, stop, o, sh, dir, hf.stream());
  hf.finish();
  if (!lr.ok()) return lr.error() ? lr.error() : base::New("the line projection gave no result");
  printGroups(log, lr->res, sh);
  warnHighMinimum(log, lr->res);
  return std::move(lr).value();
}

base::Result<lineRun> runLine(std::stop_token stop, const Options& o, const projection::Line& line, const shared& sh,
                              const std::map<std::string, double>* base, preparedLines& prepared) {
  auto it = prepared.find(line.Name);
  if (it == prepared.end()) {
    QV_ASSIGN_OR_RETURN(std::unique_ptr<preparedLine> made, prepareLine(line, sh));
    it = prepared.emplace(line.Name, std::move(made)).first;
  }
  preparedLine& pl = *it->second;
  pl.factors = base != nullptr ? *base : std::map<std::string, double>{};
  // Only the earned-rate passes project a line again in one scenario.
  pl.mayRepeat = false;
  lineRun out;
  out.line = pl.line;
  out.basis = pl.basis;
  out.reads = pl.basis->ReadsScenario();
  QV_ASSIGN_OR_RETURN(std::string dir, lineDir(o.Out, line.Name));
  QV_ASSIGN_OR_RETURN(out.result, throughStore<lineResult>(sh, [&]() -> base::Result<lineResult> {
                        return projectLogged(pl, stop, o, sh, dir, "");
                      }));
  auto starts = pl.engine->PeriodStarts();
  out.periodStarts.assign(starts.begin(), starts.end());
  return out;
}

}  // namespace quorvelin::runner
