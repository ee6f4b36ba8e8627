// A synthetic term loop and its engine for the engine's own tests: the
// product loops are built with their products, so these tests plug in a
// loop of their own through Engine::SetProductLoop.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "assumptions/varying/basis_test_inputs.h"
#include "assumptions/varying/select_ultimate.h"
#include "base/date.h"
#include "base/format.h"
#include "engine/buffer.h"
#include "engine/columns.h"
#include "engine/engine.h"
#include "engine/project.h"

namespace quorvelin::engine::synthetic {

inline base::Date date(int y, int m, int d) { return *base::Date::FromYMD(y, m, d); }

// The missing-rates error of a table keyed on the columns `keyed`.
inline base::Error noRates(assumptions::TableKey key, assumptions::keyColumns keyed) {
  assumptions::NoBlockError nb;
  nb.File = "mort.csv";
  nb.Key = keyed.reduce(key);
  nb.keyed = keyed;
  return base::MakeError<assumptions::NoBlockError>(std::move(nb));
}

// In force decays by deaths and lapses; premiums and claims follow the face.
// A record whose ID begins "fail" is refused; one beginning "gap" meets a
// table keyed on all three class columns, one beginning "sexgap" a table
// keyed on sex alone. One beginning "sg" adds a secondary-guarantee record:
// month t + 1 in its deficit and its guarantee's shadow account, the
// guarantee "p" holding in every month.
inline base::Result<Summary> termLoop(const Engine& e, const assumptions::PolicyBasis&, CashFlows& cf,
                                      const projection::ModelPoint& mp) {
  if (mp.ID.starts_with("fail")) return std::unexpected(base::Errorf("%s: refused", mp.ID));
  if (mp.ID.starts_with("gap")) {
    return std::unexpected(base::Errorf("%s: mortality: %w", mp.ID, noRates(mp.TableKey(), {true, true, true})));
  }
  if (mp.ID.starts_with("sexgap")) {
    return std::unexpected(base::Errorf("%s: mortality: %w", mp.ID, noRates(mp.TableKey(), {true, false, false})));
  }
  const int64_t n = e.Months();
  reset(cf, n, projection::grpCore | projection::grpDecrements);
  const double q = 0.001 + 0.0001 * static_cast<double>(mp.IssueAge % 10);
  double inForce = mp.PolicyCount;
  for (size_t t = 0; t < static_cast<size_t>(n); ++t) {
    const double deaths = inForce * q;
    const double lapses = (inForce - deaths) * 0.005;
    cf.InForce[t] = inForce;
    cf.Deaths[t] = deaths;
    cf.Lapses[t] = lapses;
    cf.Premiums[t] = inForce * mp.Face * 0.0001;
    cf.DeathBenefits[t] = deaths * mp.Face;
    cf.Discount[t] = e.disc()[t];
    cf.DiscountBOM[t] = e.discBOM()[t];
    inForce = inForce - deaths - lapses;
  }
  if (mp.ID.starts_with("glwb")) {
    cf.GLWB.emplace();
    cf.GLWB->ExhaustedMonth = 5;
  }
  if (mp.ID.starts_with("sg")) {
    cf.SG.emplace();
    sgFlowCols().alloc(*cf.SG, n);
    projection::SGGuaranteeFlows& g = cf.SG->Guarantees.emplace_back();
    sgGuaranteeCols().alloc(g, n);
    for (size_t t = 0; t < static_cast<size_t>(n); ++t) {
      cf.SG->Deficit[t] = static_cast<double>(t + 1);
      cf.SG->Holding[t] = "p";
      g.Shadow[t] = static_cast<double>(t + 1);
    }
  }
  Summary s;
  s.EndInForce = inForce;
  return s;
}

// A basis whose one mortality table is flat.
inline std::shared_ptr<const assumptions::Basis> flatBasis() {
  assumptions::Basis b;
  b.MortalityTable = assumptions::basistest::fixedRules<std::shared_ptr<const assumptions::SelectUltimateTable>>(
      "mortality.table", {std::make_shared<const assumptions::SelectUltimateTable>(
                             assumptions::SelectUltimateTable::fromRates("q.csv", 0, 0, {}, std::vector<double>(121, 0.01),
                                                                         false))});
  return std::make_shared<const assumptions::Basis>(std::move(b));
}

// A dated term engine of `months` months valued at 2024-12-31 with the loop.
inline Engine termEngine(int64_t months, bool futureIssue = false) {
  base::Result<Engine> e = NewEngine(flatBasis(), projection::Config{.HorizonMonths = months,
                                                                .ValuationDate = date(2024, 12, 31),
                                                                .Product = "term",
                                                                .CashFlowTiming = std::nullopt});
  if (!e) throw base::InternalError(e.error().Message());
  e->SetProductLoop(termLoop);
  e->SetAllowFutureIssue(futureIssue);
  return *e;
}

// An undated engine of the product with no loop set.
inline Engine undatedEngine(int64_t months, std::string product) {
  base::Result<Engine> e = NewEngine(flatBasis(), projection::Config{.HorizonMonths = months,
                                                        .ValuationDate = std::nullopt,
                                                        .Product = std::move(product),
                                                        .CashFlowTiming = std::nullopt});
  if (!e) throw base::InternalError(e.error().Message());
  return *e;
}

inline projection::ModelPoint record(std::string id, double count = 1, int64_t age = 40) {
  projection::ModelPoint mp;
  mp.ID = std::move(id);
  mp.IssueAge = age;
  mp.Face = 100'000;
  mp.PolicyCount = count;
  mp.DurationMonths = 12;
  mp.PremiumMode = "annual";
  mp.PayYears = 10;
  mp.ModalPremium = 100;
  mp.Traditional.CoverageYears = 20;
  return mp;
}

// The records of a list, read in order.
class listSource final : public projection::Source {
 public:
  explicit listSource(std::vector<projection::ModelPoint> mps) : mps_(std::move(mps)) {}
  base::Result<projection::ModelPoint> Next() override {
    if (next_ >= mps_.size()) return std::unexpected(base::ErrEOF());
    return mps_[next_++];
  }

 private:
  std::vector<projection::ModelPoint> mps_;
  size_t next_ = 0;
};

}  // namespace quorvelin::engine::synthetic
