#include "runner/earned_rate.h"

#include <algorithm>
#include <cmath>

#include "base/format.h"
#include "base/path.h"
#include "runner/line_prep.h"
#include "runner/outputs.h"

namespace quorvelin::runner {

const base::Error& errPortfolioNoPool() {
  static const base::Error err = base::New(
      "the line reads the asset pool's earned rate (earned_rate: portfolio, of a strategy, or of a crediting rate "
      "on asset_portfolio financials), and the statements project no asset pool");
  return err;
}

base::Result<std::shared_ptr<const financials::AssetConfig>> earnedPass::pool(const std::string& segment) const {
  (void)segment;  // no segment pools in this version: the run's one pool
  if (!fin || !fin->Assets) return errPortfolioNoPool();
  return fin->Assets;
}

base::Result<bool> earnedPass::apply(const std::string& line, preparedLine& pl) {
  if (!pl.basis || !readsPool(*pl.basis, fin.get())) return false;
  const std::string seg;
  auto it = paths.find(seg);
  if (it == paths.end()) {
    QV_ASSIGN_OR_RETURN(std::shared_ptr<const financials::AssetConfig> a, pool(seg));
    if (assets == nullptr) return errPortfolioNoPool();
    std::vector<double> guess = earnedGuess(*assets, *a, months);
    it = paths.emplace(seg, earnedRates{guess, guess}).first;
    order.push_back(seg);
  }
  reads.insert(line);
  if (!pl.engine) return true;
  QV_TRY(pl.engine->SetEarnedPath(it->second.net, it->second.gross));
  return true;
}

void earnedPass::flush(std::ostream* w, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    auto it = logs.find(line);
    if (it == logs.end() || !it->second) continue;
    const std::string text = it->second->str();
    if (w != nullptr) *w << text;
    it->second->str("");
  }
}

std::vector<double> earnedGuess(const earnedAssets& ea, const assets::Config& a, int64_t months) {
  const double y = ea.BookYield(a);
  const size_t n = months > 0 ? static_cast<size_t>(months) : 0;
  std::vector<double> guess(n, y);
  std::optional<std::vector<double>> r5 = ea.ScenarioRate5y(a);
  if (!r5 || r5->empty()) return guess;
  for (size_t t = 0; t < n; ++t) guess[t] = (*r5)[std::min(t, r5->size() - 1)] + y - (*r5)[0];
  return guess;
}

earnedRates earnedPathOf(const earnedAssets& ea, const assets::Result& r, double bookYield, int64_t months) {
  const size_t n = months > 0 ? static_cast<size_t>(months) : 0;
  earnedRates p{std::vector<double>(n, 0), std::vector<double>(n, 0)};
  if (n == 0) return p;
  p.net[0] = bookYield;
  p.gross[0] = bookYield;
  for (size_t t = 1; t < n; ++t) {
    std::optional<double> net = ea.CreditingRate(r, t - 1, false);
    std::optional<double> gross = ea.CreditingRate(r, t - 1, true);
    p.net[t] = net ? std::pow(1 + *net, 12) - 1 : 0;
    p.gross[t] = gross ? std::pow(1 + *gross, 12) - 1 : 0;
  }
  return p;
}

base::Result<earnedRates> earnedPath(const earnedAssets& ea, const assets::Config& a, const assets::Result* r,
                                     int64_t months) {
  if (r == nullptr || static_cast<int64_t>(r->Par.size()) < months - 1) return errPortfolioNoPool();
  return earnedPathOf(ea, *r, ea.BookYield(a), months);
}

base::Error checkBase(const assets::Result& r, const engine::RunResult& company, const std::set<std::string>& reading,
                      int64_t sc, int64_t months, const std::string& seg) {
  const std::string inScenario = sc != 0 ? base::Sprintf(" in scenario %d", sc) : "";
  auto positive = [](double x) { return x > 0 ? x : 0.0; };
  for (int64_t m = 1; m < months && m <= static_cast<int64_t>(r.Par.size()); ++m) {
    double base;
    if (m == 1) {
      base = r.OpeningBookValue + r.OpeningAccruedInterest + positive(r.OpeningCash);
    } else {
      const size_t e = static_cast<size_t>(m - 2);
      base = r.BookValue.at(e) + r.AccruedInterest.at(e) + positive(r.Cash.at(e));
    }
    if (base > 0) continue;
    for (const std::string& line : reading) {  // a std::set: ascending names
      auto g = company.Groups.find(line);
      if (g == company.Groups.end()) continue;
      const projection::MonthVector& inForce = g->second.InForce;
      if (static_cast<int64_t>(inForce.size()) <= m || !(inForce[static_cast<size_t>(m)] > 0)) continue;
      std::string msg;
      if (seg.empty()) {
        msg = base::Sprintf(
            "line %s reads the asset pool's earned rate, and%s the pool's base (book value, accrued interest and "
            "positive cash) is %s at the start of projection month %d, with the line's policies in force after it: "
            "the earned rate has no base, and there is no fallback rate. Give the pool assets for the horizon (a "
            "reinvestment strategy, or a shorter horizon)",
            line, inScenario, fixed(base, 2), m);
      } else {
        msg = base::Sprintf(
            "line %s reads segment %s's earned rate, and%s segment %s's base (book value, accrued interest and "
            "positive cash) is %s at the start of projection month %d, with the line's policies in force after it: "
            "the earned rate has no base, and there is no fallback rate. Give the segment assets for the horizon (a "
            "reinvestment strategy, or a shorter horizon)",
            line, seg, inScenario, seg, fixed(base, 2), m);
      }
      return base::MakeError<poolRanOut>(std::move(msg), 0, "");
    }
  }
  return {};
}

base::Error checkPoolCash(const shared& sh, const assets::Result* r, const assets::Config* a, bool reads, int64_t sc,
                          const std::string& seg, std::ostream* w) {
  if (r == nullptr || a == nullptr || a->HasBorrowingRate) return {};
  for (size_t t = 0; t < r->Cash.size(); ++t) {
    const double cash = r->Cash[t];
    if (!std::isnan(cash) && cash >= 0) continue;
    const std::string prefix = sc != 0 ? base::Sprintf("scenario %d: ", sc) : "";
    const std::string owner = seg.empty() ? "the asset pool's" : "segment " + seg + "'s";
    const std::string shortOwner = seg.empty() ? "the pool's" : owner;
    const std::string text = base::Sprintf(
        "%s%s cash is negative (%s) at the end of projection month %d, and the strategy gives no "
        "cash.borrowing_rate, so it borrows at no cost",
        prefix, owner, fixed(cash, 2), t + 1);
    if (reads) return base::Errorf("%s, and a line reads %s earned rate: give cash.borrowing_rate", text, shortOwner);
    if (w != nullptr) *w << base::Sprintf("warning     %s: give cash.borrowing_rate\n", text);
    sh.inputs.noteHash("warning", text, "");
    return {};
  }
  return {};
}

namespace {

struct pathMove {
  double move = 0;
  int64_t month = 0;
};

// The largest absolute difference over the months of the path in use, and
// the first month (from 1) where it occurs.
pathMove largestMove(const std::vector<double>& used, const std::vector<double>& next) {
  pathMove m;
  for (size_t t = 0; t < used.size(); ++t) {
    const double d = std::fabs(used[t] - (t < next.size() ? next[t] : 0));
    if (m.month == 0 || d > m.move) {
      m.move = d;
      m.month = static_cast<int64_t>(t) + 1;
    }
  }
  return m;
}

// The pool's projection behind the company-total statement.
const assets::Result* totalPortfolio(const std::vector<financials::Statement>& statements) {
  for (const financials::Statement& s : statements)
    if (s.Group == engine::TotalKey) return s.Portfolio.get();
  return nullptr;
}

}  // namespace

earnedOutcome solveEarned(const shared& sh, int64_t sc, std::shared_ptr<const financials::Config> fin,
                          std::ostream* w, const earnedAssets& ea,
                          const std::function<earnedProjection(earnedPass&)>& project) {
  earnedOutcome out;
  earnedPass& ep = out.ep;
  ep.fin = std::move(fin);
  ep.months = sh.settings ? sh.settings->HorizonYears * 12 : 0;
  ep.assets = &ea;
  const std::string prefix = sc != 0 ? base::Sprintf("scenario %d: ", sc) : "";
  std::string label = sh.sensitivity.empty() ? "" : "sensitivity " + sh.sensitivity + ", ";
  if (sc != 0) label += base::Sprintf("scenario %d, ", sc);
  auto say = [w](const std::string& s) {
    if (w != nullptr) *w << s;
  };
  auto finish = [&](const std::string& word, const std::string& text, const pathMove& largest) {
    say(base::Sprintf("earned rate %s%s\n", prefix, text));
    sh.inputs.noteHash("earned_rate", label + text, "");
    ep.status = word;
    sh.inputs.solve({sh.sensitivity, sc, "", ep.pass, largest.move, largest.month, word});
  };

  for (;;) {
    earnedProjection pr = project(ep);
    out.company = std::move(pr.company);
    out.statements = std::move(pr.statements);
    if (pr.err) {
      out.err = pr.err;
      return out;
    }
    if (ep.reads.empty()) return out;

    struct segMove {
      std::string seg;
      std::shared_ptr<const financials::AssetConfig> a;
      const assets::Result* r = nullptr;
      earnedRates next;
      pathMove m;
    };
    std::vector<segMove> moves;
    for (const std::string& seg : ep.order) {
      base::Result<std::shared_ptr<const financials::AssetConfig>> a = ep.pool(seg);
      if (!a) {
        out.err = a.error();
        return out;
      }
      segMove sm{seg, *a, totalPortfolio(out.statements), {}, {}};
      base::Result<earnedRates> next = earnedPath(ea, *sm.a, sm.r, ep.months);
      if (!next) {
        out.err = next.error();
        return out;
      }
      sm.next = std::move(*next);
      moves.push_back(std::move(sm));
    }

    pathMove largest;
    for (size_t i = 0; i < moves.size(); ++i) {
      segMove& sm = moves[i];
      if (base::Error err = checkBase(*sm.r, out.company, ep.reads, sc, ep.months, "")) {
        const poolRanOut* ran = base::As<poolRanOut>(err);
        out.err = base::MakeError<poolRanOut>(ran != nullptr ? ran->Message() : err.Message(), ep.pass, "");
        return out;
      }
      const earnedRates& used = ep.paths.at(sm.seg);
      const pathMove net = largestMove(used.net, sm.next.net);
      const pathMove gross = largestMove(used.gross, sm.next.gross);
      sm.m = gross.move > net.move ? gross : net;
      if (i == 0 || sm.m.move > largest.move) largest = sm.m;
    }

    if (ep.pass == 1) {
      for (const segMove& sm : moves)
        say(base::Sprintf(
            "earned rate %spass 1%s on the starting guess (the pool's book yield %.4f%%, moving with the "
            "scenario's %s rate where the pool reads one); the pool's earned rate moved up to %.4f%% a year from it "
            "(month %d)\n",
            prefix, "", ea.BookYield(*sm.a) * 100, "5y", sm.m.move * 100, sm.m.month));
    } else {
      say(base::Sprintf("earned rate %spass %d: largest move %.4f%% a year (month %d)%s\n", prefix, ep.pass,
                        largest.move * 100, largest.month, ""));
      if (largest.move <= earnedTolerance) {
        finish("settled",
               base::Sprintf("settled in %d passes; largest move in the last %.4f%% a year (month %d)", ep.pass,
                             largest.move * 100, largest.month),
               largest);
        return out;
      }
      if (ep.pass == earnedPassLimit) {
        finish("not_settled",
               base::Sprintf("did not settle in %d passes; largest move %.4f%% a year (month %d)%s; results are the "
                             "last pass's",
                             ep.pass, largest.move * 100, largest.month, ""),
               largest);
        return out;
      }
    }
    ++ep.pass;
    for (segMove& sm : moves) ep.paths[sm.seg] = std::move(sm.next);
    ep.logs.clear();
  }
}

base::Error runInputs::writeSolves(const std::string& dir) const {
  const std::vector<earnedSolve> recs = solves();
  if (dir.empty() || recs.empty()) return {};
  const bool segments =
      std::any_of(recs.begin(), recs.end(), [](const earnedSolve& s) { return !s.segment.empty(); });
  std::vector<std::string> header = {"sensitivity", "scenario"};
  if (segments) header.push_back("segment");
  header.insert(header.end(), {"passes", "largest_move", "month", "status"});
  return writeCSV(base::filepath::Join({dir, "earned_rate_solve.csv"}), header,
                  [&](base::csv::Writer& w) -> base::Error {
                    for (const earnedSolve& s : recs) {
                      std::vector<std::string> row = {s.sensitivity,
                                                      s.scenario != 0 ? std::to_string(s.scenario) : ""};
                      if (segments) row.push_back(s.segment);
                      row.push_back(std::to_string(s.passes));
                      row.push_back(s.month > 0 ? fixed(s.move, 10) : "");
                      row.push_back(s.month > 0 ? std::to_string(s.month) : "");
                      row.push_back(s.status);
                      QV_TRY(w.Write(row));
                    }
                    return {};
                  });
}

std::string runInputs::warnSolves(const std::string& dir) const {
  const auto [notSettled, failed] = flagged();
  if (notSettled == 0 && failed == 0) return "";
  auto scenarios = [](int64_t n) { return n == 1 ? std::string("1 scenario") : base::Sprintf("%d scenarios", n); };
  std::vector<std::string> parts;
  if (notSettled > 0) parts.push_back(scenarios(notSettled) + " did not settle");
  if (failed > 0) parts.push_back(scenarios(failed) + " failed (the asset pool ran out)");
  const std::string place = dir.empty() ? std::string("earned_rate_solve.csv (written with -out)")
                                        : base::filepath::Join({dir, "earned_rate_solve.csv"});
  std::string joined;
  for (const std::string& p : parts) joined += (joined.empty() ? "" : ", ") + p;
  return base::Sprintf("\nwarning     earned rate: %s; see %s and the run log\n", joined, place);
}

base::Result<EarnedRecovery> ParseEarnedRecovery(std::string_view text) {
  if (text.empty() || text == "none") return EarnedRecovery::none;
  if (text == "midpoint_after_limit") return EarnedRecovery::midpoint_after_limit;
  return base::Errorf("earned_recovery %q: want %s or %s", text, "none", "midpoint_after_limit");
}

std::string RecoveryIdentity(EarnedRecovery r) {
  switch (r) {
    case EarnedRecovery::none:
      return "none";
    case EarnedRecovery::midpoint_after_limit:
      return base::Sprintf(
          "%s:first=%d,total=%d,next=used/2+raw/2:fresh:accept=max_abs(raw-used)<=%.17g:all_scenarios,net,gross,"
          "months:inner_roots_settled",
          "midpoint_after_limit", 20, 32, earnedTolerance);
  }
  return base::Sprintf("invalid earned recovery %d", static_cast<int>(r));
}

EarnedRecoveryReadback recoveryReadback(int64_t passes, std::optional<EarnedResidualReadback> residual) {
  EarnedRecoveryReadback rb;
  rb.Declared = "midpoint_after_limit";
  rb.Passes = passes;
  rb.Used = passes > earnedPassLimit;
  rb.InitialPasses = std::min(passes, earnedPassLimit);
  rb.RecoveryPasses = std::max<int64_t>(passes - earnedPassLimit, 0);
  rb.RawResidual = residual;
  return rb;
}

}  // namespace quorvelin::runner
