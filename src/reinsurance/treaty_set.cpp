#include "reinsurance/treaty_set.h"

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "base/format.h"
#include "base/strconv.h"
#include "base/strings.h"
#include "modelpoint/products.h"

namespace quorvelin::reinsurance {

namespace {

const std::map<std::string, std::string, std::less<>>& productWords() {
  static const std::map<std::string, std::string, std::less<>> words = {
      {"preneed", "preneed"},         {"whole_life", "whole life"},
      {"term", "term"},               {"endowment", "an endowment"},
      {"spia", "a payout annuity"},   {"fda", "a fixed deferred annuity"},
      {"fia", "a fixed indexed annuity"}, {"ul", "UL"},
      {"iul", "IUL"},                 {"iswl", "ISWL"},
  };
  return words;
}

std::string wordsOf(std::string_view product) {
  auto w = productWords().find(product);
  return w == productWords().end() ? std::string(product) : w->second;
}

base::Error finding(std::string treaty, std::string msg) {
  return base::Error(std::make_shared<const TreatySetError>(std::move(treaty), std::move(msg)));
}

std::string prefixOf(std::string_view line, const Treaty& t) {
  if (line.empty()) return "treaty " + t.Name;
  return base::Sprintf("Line %q, treaty %s", line, t.Name);
}

std::string lineWide(std::string_view line, std::string text) {
  if (line.empty()) return text;
  return base::Sprintf("Line %q: %s", line, text);
}

bool hasLayer(const Treaty& t) { return t.ExcessOfRetention.has_value() || t.LayerLimit.has_value(); }

// A YRT treaty written without nar_basis measures the whole death benefit.
std::string narBasisOf(const Treaty& t) { return t.NARBasis.empty() ? "death_benefit" : t.NARBasis; }

// The words for the treaty's share, and whether it varies by policy.
std::pair<std::string, bool> shareWords(const Treaty& t) {
  if (hasLayer(t) && !t.QuotaShareSet) return {"100%", false};
  if (t.QuotaShare.ReadsInforce()) return {"a share read from the in-force file", true};
  if (t.QuotaShare.IsFlat()) return {percent(t.MaxShare()), false};
  return {"up to " + percent(t.MaxShare()), true};
}

std::string layerWords(const Treaty& t) {
  const std::string retention = grouped(-1, t.ExcessOfRetention.value_or(0));
  if (t.LayerLimit) return "from " + retention + " to " + grouped(-1, *t.LayerLimit);
  return "above " + retention;
}

}  // namespace

std::string aProduct(std::string_view product) {
  const std::string w = wordsOf(product);
  if (base::HasPrefix(w, "a ") || base::HasPrefix(w, "an ")) return w;
  const char c = w.empty() ? ' ' : w[0];
  const bool vowel = c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'a' || c == 'e' || c == 'i' || c == 'o';
  return (vowel ? "an " : "a ") + w;
}

std::string percent(double share) {
  const double pct = std::round(share * 1000000) / 10000;
  return base::FormatFloat(pct == 0 ? 0 : pct, 'f', -1) + "%";
}

std::string grouped(int decimals, double amount) {
  const std::string text = base::FormatFloat(std::fabs(amount), 'f', decimals);
  const size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  const std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
  std::string out;
  if (amount < 0 && text.find_first_of("123456789") != std::string::npos) out = "-";
  for (size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
    out += whole[i];
  }
  if (!fraction.empty()) out += "." + fraction;
  return out;
}

base::Error checkRetainedYRT(std::string_view line, const Treaties& treaties) {
  std::vector<const Treaty*> ceding;
  bool coins = false, modco = false;
  for (const Treaty& t : treaties.Treaties) {
    if (t.Form != "coinsurance" && t.Form != "modco") continue;
    ceding.push_back(&t);
    (t.Form == "modco" ? modco : coins) = true;
  }
  if (ceding.empty()) return {};
  const std::string called = !modco ? "coinsurance" : !coins ? "modco" : "coinsurance and modco";
  std::vector<std::string> descriptions;
  bool perPolicy = false;
  double flat = 0;
  for (const Treaty* t : ceding) {
    auto [words, varies] = shareWords(*t);
    std::string d = t->Name + ", " + words;
    if (hasLayer(*t)) d += " of the face " + layerWords(*t);
    descriptions.push_back(std::move(d));
    perPolicy = perPolicy || varies || hasLayer(*t);
    flat += t->MaxShare();
  }
  std::string already;
  if (perPolicy) {
    if (ceding.size() > 1) {
      already = "which already cede a share of the policies they cover";
    } else if (hasLayer(*ceding.front())) {
      already = "which already cedes a share of the face in its layer";
    } else {
      already = "which already cedes a share of the policies it covers";
    }
  } else {
    already = (ceding.size() > 1 ? "which already cede " : "which already cedes ") + percent(flat) + " of every dollar";
  }
  const std::string described = base::Join(descriptions, "; ");
  std::vector<base::Error> out;
  for (const Treaty& y : treaties.Treaties) {
    if (y.Form != "yrt" || y.AppliesToRetained) continue;
    out.push_back(finding(
        y.Name, lineWide(line, base::Sprintf("%s cedes from the whole net amount at risk, but the line also has %s "
                                             "(%s), %s. Set applies_to_retained: true on %s so it cedes from what the "
                                             "company keeps after %s.",
                                             y.Name, called, described, already, y.Name, called))));
  }
  return base::Join(std::move(out));
}

base::Error CheckTreatySet(std::string_view line, std::string_view product, const Treaties* treaties) {
  if (treaties == nullptr) return {};
  const bool known = projection::IsProductType(product);
  const projection::productFeatures& row = projection::productOf(product);
  const bool face = known && row.retentionFace;
  bool av = false;
  if (known) {
    for (const std::string& f : row.fields) av = av || f == "account_value";
  }
  std::vector<base::Error> out;
  for (const Treaty& t : treaties->Treaties) {
    if (!hasLayer(t) || face || av) continue;
    std::string a = aProduct(product);
    if (!a.empty()) a[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(a[0])));
    out.push_back(finding(t.Name, prefixOf(line, t) + ": " + a +
                                      " has no face amount, so a retention in face amount cannot apply to it. Use a "
                                      "quota share, or leave the treaty off this product."));
  }
  if (projection::CheckReinsurance(product, "yrt")) return base::Join(std::move(out));
  std::vector<const Treaty*> measured;
  for (const Treaty& t : treaties->Treaties) {
    if (t.Form != "yrt") continue;
    if (av && !t.NARBasisSet) {
      out.push_back(finding(
          t.Name, base::Sprintf("%s: set nar_basis. On %s product the net amount at risk is usually the death "
                                "benefit less the account value (death_benefit_less_account_value). Use death_benefit "
                                "only if the treaty really cedes the whole death benefit.",
                                prefixOf(line, t), aProduct(product))));
    } else if (!av && narBasisOf(t) == "death_benefit_less_account_value") {
      out.push_back(finding(t.Name, base::Sprintf("%s: nar_basis is %s, but %s has no account value. Use "
                                                  "death_benefit, or leave nar_basis out.",
                                                  prefixOf(line, t), narBasisOf(t), wordsOf(product))));
    } else {
      measured.push_back(&t);
    }
  }
  bool differ = false;
  for (const Treaty* t : measured) differ = differ || narBasisOf(*t) != narBasisOf(*measured.front());
  if (differ) {
    std::vector<std::string> uses;
    for (const Treaty* t : measured) uses.push_back(t->Name + " uses " + narBasisOf(*t));
    out.push_back(finding("", lineWide(line, "the YRT treaties measure the net amount at risk differently \u2014 " +
                                                 base::Join(uses, ", ") +
                                                 ". Use the same nar_basis on every YRT treaty on the line.")));
  }
  out.push_back(checkRetainedYRT(line, *treaties));
  return base::Join(std::move(out));
}

}  // namespace quorvelin::reinsurance
