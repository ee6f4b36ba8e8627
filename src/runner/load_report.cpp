#include "runner/load_report.h"

#include <algorithm>
#include <cmath>

#include "assumptions/varying/sex.h"
#include "base/format.h"
#include "base/path.h"
#include "modelpoint/products.h"

namespace quorvelin::runner {

void streamHistogram::add(double x) {
  // A value that is not finite has no bucket; widening could never reach it.
  if (!std::isfinite(x)) return;
  if (n == 0) {
    min = max = x;
  } else {
    min = std::min(min, x);
    max = std::max(max, x);
  }
  ++n;
  if (counts.empty()) {
    values.push_back(x);
    if (values.size() > histogramValues) build();
    return;
  }
  insert(x);
}

void streamHistogram::build() {
  lo = min;
  w = (max - min) / static_cast<double>(histogramValues);
  if (w == 0) w = 1e-9 * std::max(std::abs(min), 1.0);
  counts.assign(histogramValues, 0);
  std::vector<double> kept = std::move(values);
  values.clear();
  for (double v : kept) insert(v);
}

void streamHistogram::insert(double x) {
  const double buckets = static_cast<double>(histogramValues);
  while (x < lo || x >= lo + buckets * w) {
    bool down = x < lo;
    std::vector<int64_t> wider(histogramValues, 0);
    size_t shift = down ? histogramValues / 2 : 0;
    for (size_t k = 0; k < histogramValues; k += 2) wider[k / 2 + shift] = counts[k] + counts[k + 1];
    if (down) lo -= buckets * w;
    w *= 2;
    counts = std::move(wider);
  }
  double at = std::floor((x - lo) / w);
  size_t k = at >= buckets - 1 ? histogramValues - 1 : static_cast<size_t>(std::max(at, 0.0));
  ++counts[k];
}

double streamHistogram::median() const {
  if (counts.empty()) {
    if (values.empty()) return 0;
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    size_t m = v.size() / 2;
    return v.size() % 2 == 1 ? v[m] : (v[m - 1] + v[m]) / 2;
  }
  double half = static_cast<double>(n) / 2;
  double running = 0;
  for (size_t k = 0; k < counts.size(); ++k) {
    double c = static_cast<double>(counts[k]);
    if (c > 0 && running + c >= half) {
      double m = lo + w * (static_cast<double>(k) + (half - running) / c);
      return std::clamp(m, min, max);
    }
    running += c;
  }
  return max;
}

namespace {

// Months in force and months paid at the valuation date.
std::pair<int64_t, int64_t> loadMonths(const projection::ModelPoint& mp, base::Date valuation) {
  if (!mp.IssueDate) return {mp.DurationMonths, mp.DurationMonths};
  return {projection::ValuationDuration(*mp.IssueDate, valuation),
          projection::ValuationPaidMonths(*mp.IssueDate, valuation)};
}

std::string loadCount(int64_t n) { return base::Sprintf("%d", n); }

// What a load-report category reads of a record, worked out once per report
// rather than by comparing names for every record.
enum class categoryKind : uint8_t {
  none, sex, plt, rop, graded, cohort, smoker, uwClass, dbOption, annuityForm, premiumMode, attr
};

uint8_t categoryKindOf(std::string_view c) {
  static constexpr std::pair<std::string_view, categoryKind> named[] = {
      {"sex", categoryKind::sex},           {"plt", categoryKind::plt},
      {"rop", categoryKind::rop},           {"graded", categoryKind::graded},
      {"cohort", categoryKind::cohort},     {"smoker", categoryKind::smoker},
      {"uw_class", categoryKind::uwClass},  {"db_option", categoryKind::dbOption},
      {"annuity_form", categoryKind::annuityForm}, {"premium_mode", categoryKind::premiumMode},
  };
  for (const auto& [name, kind] : named) {
    if (c == name) return static_cast<uint8_t>(kind);
  }
  return static_cast<uint8_t>(c.starts_with("attr_") ? categoryKind::attr : categoryKind::none);
}

// The annualised first-year premium a record adds to the totals; a single
// premium is counted apart.
double firstYearPremiumOf(const projection::ModelPoint& mp, base::Date valuation,
                          const projection::PremiumBasis* basis) {
  if (mp.PremiumMode == "single") return 0;
  auto [months, paid] = loadMonths(mp, valuation);
  return projection::FirstYearPremium(mp, basis, months, paid);
}

}  // namespace

void loadTotals::add(const projection::ModelPoint& mp, base::Date valuation, const projection::PremiumBasis* basis) {
  addPriced(mp, firstYearPremiumOf(mp, valuation, basis));
}

void loadTotals::addPriced(const projection::ModelPoint& mp, double firstYearPremium) {
  ++records;
  policies += mp.PolicyCount;
  face += mp.PolicyCount * mp.Face;
  av += mp.PolicyCount * mp.AccountValue.Value;
  if (mp.PremiumsPaid) {
    premiumsPaid += mp.PolicyCount * *mp.PremiumsPaid;
  } else {
    ++premiumsPaidBlank;
  }
  if (mp.PremiumMode == "single") {
    singlePrem += mp.PolicyCount * mp.ModalPremium;
    return;
  }
  annualPrem += mp.PolicyCount * firstYearPremium;
}

loadReport newLoadReport(base::Date valuation, const std::vector<std::string>& attributeNames,
                         const projection::Line& line) {
  loadReport r;
  r.line = line;
  r.valuationDate = valuation;
  r.av = projection::TakesLayoutField(line.Product, "account_value");
  r.guaranteedFund = projection::TakesLayoutField(line.Product, "guaranteed_fund");
  r.categories = {"sex", "uw_class", "smoker", "cohort", "premium_mode"};
  for (std::string_view f : {"rop", "graded", "plt_to_age", "annuity_form", "db_option"}) {
    if (!projection::TakesLayoutField(line.Product, f)) continue;
    if (f.ends_with("_to_age")) f.remove_suffix(std::string_view("_to_age").size());
    r.categories.emplace_back(f);
  }
  for (const std::string& a : attributeNames) r.categories.push_back("attr_" + a);
  r.numberOrder = {"issue_age", "duration_months", "paid_months", "face", "modal_premium"};
  if (r.av) r.numberOrder.push_back("account_value");
  for (const std::string& n : r.numberOrder) r.numbers[n];
  return r;
}

void loadReport::observe(const projection::ModelPoint& mp) {
  const double firstYear = firstYearPremiumOf(mp, valuationDate, basis);
  total.addPriced(mp, firstYear);
  byGroup[mp.PlanCode].addPriced(mp, firstYear);
  byYear[mp.IssueDate ? mp.IssueDate->Year() : 1].addPriced(mp, firstYear);
  if (mp.IssueDate) {
    base::Date issue = *mp.IssueDate;
    base::Date eff = projection::EffectiveIssueDate(issue, valuationDate).value_or(issue);
    if (!issueMin || issue < *issueMin) issueMin = issue;
    if (!issueMax || issue > *issueMax) issueMax = issue;
    if (!effMin || eff < *effMin) effMin = eff;
    if (!effMax || eff > *effMax) effMax = eff;
    if (eff != issue) ++snapped;
  }
  if (categoryKinds.size() != categories.size()) {
    categoryKinds.clear();
    for (const std::string& c : categories) categoryKinds.push_back(categoryKindOf(c));
  }
  std::string sex;
  for (size_t i = 0; i < categories.size(); ++i) {
    const std::string& c = categories[i];
    std::string_view v;
    switch (static_cast<categoryKind>(categoryKinds[i])) {
      case categoryKind::sex:
        sex = assumptions::String(mp.Sex);
        v = sex;
        break;
      case categoryKind::plt: v = mp.Traditional.PLTToAge > 0 ? "Y" : "N"; break;
      case categoryKind::rop: v = mp.Traditional.ROP ? "Y" : "N"; break;
      case categoryKind::graded: v = mp.Traditional.Graded ? "Y" : "N"; break;
      case categoryKind::cohort: v = mp.Cohort; break;
      case categoryKind::smoker: v = mp.Smoker; break;
      case categoryKind::uwClass: v = mp.UWClass; break;
      case categoryKind::dbOption: v = mp.UniversalLife.DBOption; break;
      case categoryKind::annuityForm: v = mp.Annuity.Form; break;
      case categoryKind::premiumMode: v = mp.PremiumMode; break;
      case categoryKind::attr:
        if (mp.Attrs) {
          auto it = mp.Attrs->find(c.substr(5));
          if (it != mp.Attrs->end()) v = it->second;
        }
        break;
      case categoryKind::none: break;
    }
    if (v.empty()) v = "(blank)";
    // Counted in place: a value met before costs no new text.
    std::map<std::string, int64_t, std::less<>>& byValue = counts[c];
    if (auto it = byValue.find(v); it != byValue.end()) {
      ++it->second;
    } else {
      byValue.emplace(std::string(v), 1);
    }
  }
  if (guaranteedFund) {
    if (!mp.ISWL.GuaranteedFund) {
      ++iswlFundBlank;
    } else if (fundIncreasesByPUA && *mp.ISWL.GuaranteedFund > mp.AccountValue.Value) {
      ++iswlFundAbove;
    }
  }
  if (!mp.Annuity.Refund.empty() && mp.Annuity.PaymentsToDateGiven &&
      mp.PremiumsPaid.value_or(mp.ModalPremium) <= mp.Annuity.PaymentsToDate) {
    ++refundExhausted;
  }
  auto [months, paid] = loadMonths(mp, valuationDate);
  numbers["issue_age"].add(static_cast<double>(mp.IssueAge));
  numbers["duration_months"].add(static_cast<double>(months));
  numbers["paid_months"].add(static_cast<double>(paid));
  numbers["face"].add(mp.Face);
  numbers["modal_premium"].add(mp.ModalPremium);
  if (av) numbers["account_value"].add(mp.AccountValue.Value);
}

void loadReport::rows(base::csv::Writer& w, bool grouped, const std::string& groupsText,
                      const std::vector<std::string>& notApplied, const std::function<void(int)>& mark) const {
  auto row = [&w](const std::string& section, const std::string& key, const std::string& value) {
    (void)w.Write(std::vector<std::string>{section, key, value});
  };
  std::string counted = "in-force records as read";
  if (grouped) counted += ", before grouping into model points";
  row("about", "counts", counted);
  row("about", "line", line.Name);
  row("about", "inforce", line.Inforce);
  row("about", "product", line.Product);
  if (keep) {
    for (size_t i = 0; i < line.KeepRecords.size(); ++i) {
      row("keep_records", base::Sprintf("rule_%d", static_cast<int64_t>(i + 1)), line.KeepRecords[i].String());
    }
  }
  row("records", "read", loadCount(stats.Read));
  if (keep) {
    for (size_t i = 0; i < keep->LeftOut.size(); ++i) {
      row("records", base::Sprintf("left_out_%d", static_cast<int64_t>(i + 1)), loadCount(keep->LeftOut[i]));
    }
  }
  if (stats.Filtered > 0) row("records", "out_of_scope", loadCount(stats.Filtered));
  row("records", "accepted", loadCount(stats.Accepted));
  row("records", "rejected", loadCount(stats.Rejected));
  for (const layout::IgnoredEntry& e : ignored) row("ignored", e.Field + ":" + e.Value, loadCount(e.Entries));
  if (guaranteedFund) {
    row("iswl", "guaranteed_fund_blank", loadCount(iswlFundBlank));
    if (fundIncreasesByPUA) row("iswl", "guaranteed_fund_above_fund", loadCount(iswlFundAbove));
  }
  if (refundExhausted > 0) row("spia", "refund_exhausted", loadCount(refundExhausted));
  if (midTerm) midTerm->rows(row);
  for (const auto& [key, text] : warnings) row("warning", key, text);
  if (mark) mark(0);
  if (!groupsText.empty()) row("warning", "groups", groupsText);
  if (midTerm && midTerm->records > 0) {
    row("warning", "strategy_term_returns_to_date",
        base::Sprintf("%d records hold an index strategy mid-term with no return to date: the term's credit reads "
                      "the index from the projection start only",
                      midTerm->records));
  }
  if (iswlFundAbove > 0) {
    row("warning", "guaranteed_fund",
        base::Sprintf("%d records: no excess interest converts until the fund exceeds it", iswlFundAbove));
  }
  if (mark) mark(1);
  for (const std::string& t : notApplied) row("warning", "sensitivity", t);

  const bool paidRows = total.premiumsPaidBlank < total.records;
  auto totals = [&](const std::string& section, const loadTotals& t, bool withRecords) {
    if (withRecords) row(section, "records", loadCount(t.records));
    row(section, "policies", fixed(t.policies, 6));
    row(section, "face", fixed(t.face, 6));
    row(section, "annualised_premium", fixed(t.annualPrem, 6));
    row(section, "single_premium", fixed(t.singlePrem, 6));
    if (av) row(section, "account_value", fixed(t.av, 6));
    if (paidRows) {
      row(section, "premiums_paid", fixed(t.premiumsPaid, 6));
      row(section, "premiums_paid_blank", loadCount(t.premiumsPaidBlank));
    }
  };
  totals("totals", total, false);
  if (keep) {
    for (size_t i = 0; i < keep->Fields.size() && i < keep->File.size(); ++i) {
      row("file_totals", keep->Fields[i], fixed(keep->File[i], 6));
    }
  }
  for (const auto& [code, t] : byGroup) totals("group=" + code, t, true);
  for (const auto& [year, t] : byYear) totals(base::Sprintf("issue_year=%d", static_cast<int64_t>(year)), t, true);
  for (const std::string& c : categories) {
    auto it = counts.find(c);
    if (it == counts.end()) continue;
    for (const auto& [value, n] : it->second) row(c, value, loadCount(n));
  }
  if (issueMin) {
    row("issue_date", "min", issueMin->String());
    row("issue_date", "max", issueMax->String());
    row("effective_issue_date", "min", effMin->String());
    row("effective_issue_date", "max", effMax->String());
    row("effective_issue_date", "snapped", loadCount(snapped));
  }
  for (const std::string& name : numberOrder) {
    const streamHistogram& h = numbers.at(name);
    if (h.n == 0) continue;
    row(name, "min", fixed(h.min, 6));
    row(name, "median", fixed(h.median(), 6));
    row(name, "max", fixed(h.max, 6));
  }
}

void rejectedFile::reject(const layout::Rejection& r) {
  ++reasons_[r.Reason];
  if (path_.empty() || err_) return;
  if (!out_) {
    base::Result<std::unique_ptr<csvOut>> made = newCSVOut(path_);
    if (!made) {
      err_ = made.error();
      return;
    }
    out_ = std::move(*made);
    if (base::Error e = out_->writer().Write(std::vector<std::string>{"line", "reason", "row"})) err_ = e;
  }
  std::string text;
  if (fixed_ && r.Raw.size() == 1) {
    text = r.Raw.front();
  } else {
    base::csv::Writer row([&text](std::string_view b) -> base::Error {
      text.append(b);
      return {};
    });
    row.Comma = delimiter_;
    (void)row.Write(r.Raw);
    (void)row.Flush();
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (err_) return;
  if (base::Error e = out_->writer().Write(std::vector<std::string>{loadCount(r.Line), r.Reason, text})) err_ = e;
}

base::Error rejectedFile::close() {
  if (!out_) return err_;
  if (!closed_) {
    closed_ = true;
    if (err_) {
      out_->abort();
    } else if (base::Error e = out_->close()) {
      err_ = e;
    }
  }
  return err_;
}

std::string rejectedNote(int64_t n, const std::string& folder) {
  std::string where;
  if (!folder.empty()) where = ", see " + base::filepath::Join({folder, "rejected_records.csv"});
  return base::Sprintf("rejected    %d in-force rows%s", n, where);
}

void midTermTally::add(const std::string& id, int64_t midTerm, int64_t monthlyAverage) {
  if (midTerm == 0) return;
  if (records == 0) first = id;
  ++records;
  if (monthlyAverage > 0) ++averaged;
}

std::string midTermTally::warning(const std::string& line) const {
  if (records == 0) return "";
  std::string w = base::Sprintf(
      "warning     %s: %d records (the first %s) hold an index strategy whose term is in progress at the projection "
      "start and give no strategy_term_returns_to_date: the term's credit reads the index from the projection start "
      "only; give the index return from the term's start to the valuation date",
      line, records, first);
  if (averaged > 0) {
    w += base::Sprintf(
        ". %d of them hold a monthly_average strategy, which takes no return to date: its credit averages the levels "
        "from the projection start only",
        averaged);
  }
  return w;
}

void midTermTally::rows(
    const std::function<void(const std::string&, const std::string&, const std::string&)>& row) const {
  row("strategies", "mid_term_without_return_to_date", loadCount(records));
  row("strategies", "mid_term_monthly_average", loadCount(averaged));
  if (records > 0) row("strategies", "mid_term_first_record", first);
}

std::function<void(std::string_view key, rowCells&)> rejectedColumn(std::function<int64_t(std::string_view)> count) {
  return [count = std::move(count)](std::string_view key, rowCells& out) { out.addInt(count(key)); };
}

std::function<int64_t(std::string_view)> rejectedByLine(int64_t total, std::map<std::string, int64_t> byLine) {
  return [total, byLine = std::move(byLine)](std::string_view key) -> int64_t {
    if (key == TotalKey) return total;
    auto it = byLine.find(std::string(key));
    return it == byLine.end() ? 0 : it->second;
  };
}

std::string faceChangeNote(const std::string& line, const NonforfeitureBasis* nf, int64_t count) {
  if (count == 0 || (nf && nf->ValuesBenefitChange)) return "";
  return base::Sprintf(
      "note        %s: %d records mark a change in the face amount (the policy year of the change and the face "
      "before it): the change is not valued, and each runs from issue on its current face, as a record without "
      "them, because %s",
      line, count,
      nf ? "the line's nonforfeiture basis does not take the change-in-benefit allowance"
         : "the line has no nonforfeiture basis");
}

}  // namespace quorvelin::runner
