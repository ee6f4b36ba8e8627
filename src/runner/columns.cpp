#include "runner/columns.h"

#include <algorithm>
#include <charconv>

#include "runner/families.h"
#include "runner/outputs.h"

namespace quorvelin::runner {

std::string& rowCells::next() {
  if (n_ == cells_.size()) cells_.emplace_back();
  std::string& c = cells_[n_++];
  c.clear();
  return c;
}

void rowCells::addFixed(double x, int decimals) { appendFixed(next(), x, decimals); }

void rowCells::addInt(int64_t v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  next().assign(buf, end);
}

void rowCells::addDate(base::Date d) { next().assign(d.String()); }

void rowCells::addZeros(size_t k, int decimals) {
  const std::string zero = fixed(0, decimals);
  for (size_t i = 0; i < k; ++i) add(zero);
}


std::vector<outGroup> orderGroups(std::vector<outGroup> groups) {
  const outGroup* total = nullptr;
  std::vector<outGroup> out;
  out.reserve(groups.size() + 1);
  for (const outGroup& g : groups) {
    if (g.key == TotalKey) {
      total = &g;
    } else {
      out.push_back(g);
    }
  }
  std::sort(out.begin(), out.end(), [](const outGroup& a, const outGroup& b) { return a.key < b.key; });
  out.push_back(total != nullptr ? *total : outGroup{TotalKey, nullptr});
  return out;
}

std::vector<outGroup> groupsOf(const engine::RunResult& res) {
  std::vector<outGroup> out;
  for (const std::string& k : res.GroupKeys()) {
    auto it = res.Groups.find(k);
    out.push_back({k, it != res.Groups.end() ? &it->second : nullptr});
  }
  return out;
}

colFunc joinCols(std::vector<colFunc> cols) {
  std::erase_if(cols, [](const colFunc& f) { return !f; });
  if (cols.empty()) return {};
  if (cols.size() == 1) return std::move(cols.front());
  return [cols = std::move(cols)](int64_t n, rowCells& out) {
    for (const colFunc& f : cols) f(n, out);
  };
}

colFunc perMonth(std::span<const outGroup> res, int64_t months, std::vector<std::string> names,
                 std::function<void(const outGroup&, size_t t, rowCells&)> row) {
  return [res, months, names = std::move(names), row = std::move(row)](int64_t n, rowCells& out) {
    if (n == 0) {
      for (const auto& s : names) out.add(s);
      return;
    }
    if (res.empty() || months <= 0) return;  // no data row exists to ask for
    const auto g = static_cast<size_t>((n - 1) / months);
    row(res[std::min(g, res.size() - 1)], static_cast<size_t>((n - 1) % months), out);
  };
}

colFunc perGroup(std::span<const outGroup> res, std::vector<std::string> names,
                 std::function<void(const outGroup&, rowCells&)> row) {
  return [res, names = std::move(names), row = std::move(row)](int64_t n, rowCells& out) {
    if (n == 0) {
      for (const auto& s : names) out.add(s);
      return;
    }
    if (res.empty()) return;
    row(res[std::min(static_cast<size_t>(n - 1), res.size() - 1)], out);
  };
}

colFunc groupCols(std::span<const outGroup> res, std::vector<std::string> names,
                  std::function<void(std::string_view key, rowCells&)> row) {
  return perGroup(res, std::move(names),
                  [row = std::move(row)](const outGroup& g, rowCells& out) { row(g.key, out); });
}

colFunc policyCols(bool on, const engine::Summary* const* cur, std::vector<std::string> names,
                   std::function<void(const engine::Summary&, rowCells&)> row) {
  if (!on) return {};
  return [cur, names = std::move(names), row = std::move(row)](int64_t n, rowCells& out) {
    if (n == 0) {
      for (const auto& s : names) out.add(s);
      return;
    }
    row(**cur, out);
  };
}

const std::vector<featureOutput>& featureOutputs() {
  static const std::vector<featureOutput> table = {
      {"mcv", mcvColumns},
      {"fia", fiaColumns},
      {"ulsg", ulsgColumns},
      {"endowment", endowmentColumns},
      {"glwb", glwbColumns},
      {"iswl", iswlColumns},
      {"premium_pattern", premiumColumns},
      {"new_business", newBusinessColumns},
      {"riders", riderColumns},
      {"loans", loanColumns},
      {"chargebacks", chargebackColumns},
      {"eti", etiColumns},
      {"grace", graceColumns},
      {"bonus", bonusColumns},
      {"caps", capColumns},
      {"model805", model805Columns},
      {"carvm", carvmColumns},
      {"pua_reserve", puaReserveColumns},
      {"us_stat", usStatColumns},
      {"dpa", deferredPremiumColumns},
      {"ul_stat", ulStatColumns},
      {"vm20_npr", nprColumns},
  };
  return table;
}

colFunc featureCols(outTable kind, const outCtx& ctx) {
  std::vector<colFunc> cols;
  for (const featureOutput& f : featureOutputs()) cols.push_back(f.cols(kind, ctx));
  return joinCols(std::move(cols));
}

base::Error fiaCSV::Write(rowCells& record) {
  if (cols_) cols_(n_, record);
  ++n_;
  return w_.Write(record.cells());
}

}  // namespace quorvelin::runner
