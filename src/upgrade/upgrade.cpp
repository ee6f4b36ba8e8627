#include "upgrade/upgrade.h"

#include <algorithm>
#include <initializer_list>

#include "assumptions/basis/liability_keys.h"
#include "base/format.h"
#include "base/strconv.h"
#include "modelpoint/annuity.h"
#include "yamlx/limits.h"
#include "yamlx/node.h"
#include "yamlx/strict_load.h"
#include "yamlx/text/upgrade_text.h"

namespace quorvelin::upgrade {

const std::vector<std::string_view> Versioned = {
    "liability", "reinsurance", "assets",       "sensitivities", "financials", "generator",
    "portfolio", "strategy",    "valuation",    "market",        "asset_overlay", "regime_plan",
    "entities",  "blocks",      "segments",     "period"};

namespace {

struct topKeys {
  const yamlx::Node* root = nullptr;
  // A key counts whatever its value, null included.
  bool has(std::string_view k) const { return yamlx::containsKey(root->Keys, k); }
  bool any(std::initializer_list<std::string_view> ks) const {
    return std::any_of(ks.begin(), ks.end(), [this](std::string_view k) { return has(k); });
  }
};

bool productsHaveBands(const yamlx::Node* products) {
  if (products == nullptr || products->Kind != yamlx::MapNode) return false;
  for (const yamlx::NodePtr& v : products->Values)
    if (v && v->Kind == yamlx::MapNode && v->Get("bands") != nullptr) return true;
  return false;
}

bool nonEmptyValue(const yamlx::Node* n) {
  if (n == nullptr) return false;
  switch (n->Kind) {
    case yamlx::NullNode: return false;
    case yamlx::ScalarNode: return !n->ScalarText().empty();
    default: return true;
  }
}

}  // namespace

std::string Kind(std::string_view raw) {
  base::Result<yamlx::NodePtr> tree = yamlx::ParseText(raw, "");
  if (!tree || !*tree || (*tree)->Kind != yamlx::MapNode) return "";
  const topKeys t{tree->get()};
  if (t.has("asset_overlay")) return "asset_overlay";
  if (t.has("lines_of_business")) return "projection";
  if (t.any({"basis", "at_close", "closes"})) return "valuation";
  if (t.has("regime") && t.has("steps")) return "regime_plan";
  if (t.has("prior") && t.has("engine") && t.has("inputs")) return "period";
  if (t.has("entities")) return "entities";
  if (t.has("blocks")) return "blocks";
  if (t.has("segments")) return "segments";
  if (t.has("fields") && t.has("file")) return "layout";
  if (t.has("generator") && t.any({"starting_curve", "output"})) return "generator";
  if (t.has("curves") && t.has("valuation_date")) return "market";
  if (t.has("treaties")) return "reinsurance";
  if (productsHaveBands((*tree)->Get("products"))) return "valuation_basis";
  if (t.has("issues") && t.any({"cells", "mix"})) return "plan";
  if (t.has("projection") && t.any({"out", "lines", "workers", "detail"})) return "run";
  if (t.has("sensitivities")) return "sensitivities";
  if (t.any({"nier", "initial_surplus", "investment_income", "label"})) return "financials";
  if (t.any({"inforce", "valuation_date", "holdings", "strategy", "templates", "external_cashflows"})) return "assets";
  if (t.has("investment_expense") &&
      t.any({"spreads", "cash", "transaction_costs_bps", "realised_gains", "opening_assets"}))
    return "assets";
  if (t.any({"bought_assets", "universe", "shortfall"})) return "strategy";
  if (t.has("kind") && t.any({"weights", "buckets", "targets", "first_trade", "cash", "spreads"})) return "strategy";
  if (t.any({"investment_expense", "defaults", "require_scenario_cashflows"}) &&
      !t.any({"basis_name", "mortality", "lapse"}))
    return "portfolio";
  if (t.any({"basis_name", "discount_rate", "mortality", "expenses", "commissions", "lapse", "lapse_by_policy_year",
             "account_value", "universal_life", "fixed_indexed_annuity", "indexed_universal_life",
             "interest_sensitive_whole_life", "riders", "policy_loans", "dividends", "endowment", "premium",
             "cash_values", "death_benefit", "post_level_term"}))
    return "liability";
  return "";
}

int Current(std::string_view kind) {
  for (std::string_view k : {"blocks", "market", "entities", "segments", "valuation", "regime_plan", "asset_overlay",
                             "valuation_basis"})
    if (kind == k) return 1;
  for (std::string_view k : {"strategy", "portfolio", "asset_class"})
    if (kind == k) return 3;
  return 2;
}

std::vector<yamlx::Move> Moves(std::string_view kind) {
  if (kind == "liability") return assumptions::UpgradeMoves();
  return {};
}

bool HasLegacyAssets(std::string_view raw) {
  base::Result<yamlx::NodePtr> tree = yamlx::ParseText(raw, "");
  if (!tree || !*tree || (*tree)->Kind != yamlx::MapNode) return false;
  const yamlx::Node* a = (*tree)->Get("assets");
  return a != nullptr && a->Kind != yamlx::NullNode;
}

base::Result<Upgraded> layoutValues(std::string_view raw) {
  QV_ASSIGN_OR_RETURN(yamlx::Rewritten r,
                      yamlx::RewriteEntryValues(raw, "fields.payment_timing", projection::DeprecatedPaymentTimings()));
  Upgraded u{std::move(r.text), {}};
  for (const std::string& c : r.changes) u.made.push_back("fields.payment_timing: " + c);
  return u;
}

int periodVersion(std::string_view raw) {
  base::Result<yamlx::NodePtr> tree = yamlx::ParseText(raw, "");
  if (!tree || !*tree) return 1;
  const yamlx::Node* history = (*tree)->Get("history");
  if (history == nullptr || history->Kind != yamlx::SeqNode) return 1;
  for (const yamlx::NodePtr& e : history->Items) {
    if (!e || e->Kind != yamlx::MapNode) continue;
    if (nonEmptyValue(e->Get("balances")) || nonEmptyValue(e->Get("groups"))) return 2;
  }
  return 1;
}

base::Result<Upgraded> Text(std::string_view raw, std::string_view kind) {
  if (kind == "assets" || (kind == "financials" && HasLegacyAssets(raw))) return Upgraded{std::string(raw), {}};
  if (kind == "layout") return layoutValues(raw);
  const std::vector<yamlx::Move> moves = Moves(kind);
  QV_ASSIGN_OR_RETURN(yamlx::Rewritten r, yamlx::RewriteMoves(raw, moves));
  Upgraded u{std::move(r.text), std::move(r.changes)};
  if (std::find(Versioned.begin(), Versioned.end(), kind) == Versioned.end()) return u;

  int wanted = kind == "period" ? periodVersion(u.text) : Current(kind);
  if (base::Result<int> own = yamlx::Version(u.text)) {
    wanted = std::max(wanted, *own);
  } else if (std::optional<yamlx::VersionLine> line = yamlx::findVersionLine(u.text)) {
    // A version newer than this build reads is not ours to rewrite.
    base::Result<int64_t> n = base::ParseInt(line->value, 10, 64);
    if (n && *n > yamlx::FormatVersion) return u;
  }
  QV_ASSIGN_OR_RETURN(std::string text, yamlx::SetVersion(u.text, wanted));
  if (text != u.text) u.made.push_back(base::Sprintf("format_version: %d", wanted));
  u.text = std::move(text);
  return u;
}

}  // namespace quorvelin::upgrade
