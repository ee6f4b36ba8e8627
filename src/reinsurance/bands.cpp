#include "reinsurance/bands.h"

#include <algorithm>
#include <set>

#include "base/format.h"
#include "base/strings.h"
#include "reinsurance/treaty_set.h"

namespace quorvelin::reinsurance {

namespace {

constexpr double maxFinite = std::numeric_limits<double>::max();

BandLayer bandLayerOf(const Treaty& t) {
  return {t.Name, t.ExcessOfRetention.value_or(0), t.LayerLimit.value_or(noTop), t.MaxShare()};
}

bool layered(const Treaty& t) { return t.ExcessOfRetention.has_value() || t.LayerLimit.has_value(); }

// The part of the amount between the treaty's retention and its layer top.
double inLayer(const Treaty& t, double amount) {
  const double top = t.LayerLimit.value_or(noTop);
  const double lower = t.ExcessOfRetention.value_or(0);
  const double within = (amount < top ? amount : top) - lower;
  return within > 0 ? within : 0;
}

// Whether the treaty cedes at `d` (none: the start of time).
bool cedesAt(const Treaty& t, const std::optional<base::Date>& d) {
  if (t.Effective && !t.Effective->ValuationDate && (!d || t.Effective->Date > *d)) return false;
  if (t.RecaptureDate && d && !(*t.RecaptureDate > *d)) return false;
  return true;
}

struct span {
  std::optional<base::Date> from, to;
};

std::vector<span> spansOf(const Treaties& treaties) {
  std::vector<base::Date> cuts;
  for (const Treaty& t : treaties.Treaties) {
    if (t.Effective && !t.Effective->ValuationDate) cuts.push_back(t.Effective->Date);
    if (t.RecaptureDate) cuts.push_back(*t.RecaptureDate);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  std::vector<span> out;
  std::optional<base::Date> from;
  for (const base::Date& c : cuts) {
    out.push_back({from, c});
    from = c;
  }
  out.push_back({from, std::nullopt});
  return out;
}

// The shares the coinsurance and modco treaties cede of the net amount at
// risk, at the face where together they cede the most.
std::vector<BandLayer> proportionalShares(const std::vector<const Treaty*>& prop) {
  if (prop.empty()) return {};
  std::vector<double> faces;
  for (const Treaty* t : prop) {
    for (double f : {t->ExcessOfRetention.value_or(0), t->LayerLimit.value_or(noTop)})
      if (f > 0 && f <= maxFinite) faces.push_back(f);
  }
  faces.push_back(noTop);
  std::vector<BandLayer> best;
  double bestTotal = -1;
  for (double face : faces) {
    std::vector<BandLayer> layers;
    double total = 0;
    for (const Treaty* t : prop) {
      double share = t->MaxShare();
      if (layered(*t)) {
        if (face <= maxFinite) {
          share = inLayer(*t, face) / face * t->MaxShare();
        } else if (t->LayerLimit) {
          share = 0;
        }
      }
      layers.push_back({t->Name, 0, noTop, share});
      total += share;
    }
    if (total > bestTotal) {
      bestTotal = total;
      best = std::move(layers);
    }
  }
  return best;
}

bool alike(const TreatyLadder& a, const TreatyLadder& b) {
  if (a.Amount != b.Amount || a.From != b.From || a.To != b.To || a.Proportional != b.Proportional ||
      a.Bands.size() != b.Bands.size())
    return false;
  for (size_t i = 0; i < a.Bands.size(); ++i) {
    const Band& x = a.Bands[i];
    const Band& y = b.Bands[i];
    if (x.Lower != y.Lower || x.Upper != y.Upper || x.Total != y.Total || x.Treaties != y.Treaties) return false;
  }
  return true;
}

std::vector<TreatyLadder> mergeScopes(std::vector<TreatyLadder> ladders) {
  std::vector<bool> taken(ladders.size(), false);
  std::vector<TreatyLadder> out;
  for (size_t i = 0; i < ladders.size(); ++i) {
    if (ladders[i].Scope != "inforce_only") continue;
    for (size_t j = 0; j < ladders.size(); ++j) {
      if (taken[j] || ladders[j].Scope != "new_business_only" || !alike(ladders[i], ladders[j])) continue;
      ladders[i].Scope = "all";
      taken[j] = true;
      break;
    }
    out.push_back(ladders[i]);
  }
  for (size_t j = 0; j < ladders.size(); ++j)
    if (ladders[j].Scope == "new_business_only" && !taken[j]) out.push_back(ladders[j]);
  return out;
}

}  // namespace

std::vector<Band> Ladder(const std::vector<BandLayer>& layers) {
  std::vector<double> edges;
  for (const BandLayer& l : layers) {
    edges.push_back(l.Lower);
    if (l.Upper <= maxFinite) edges.push_back(l.Upper);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::vector<Band> bands;
  for (size_t i = 0; i < edges.size(); ++i) {
    Band b;
    b.Lower = edges[i];
    b.Upper = i + 1 < edges.size() ? edges[i + 1] : noTop;
    for (const BandLayer& l : layers) {
      if (!l.Covers(b.Lower)) continue;
      b.Total += l.Share;
      if (l.Share > 0) b.Treaties.push_back(l);
    }
    bands.push_back(std::move(b));
  }
  return bands;
}

std::vector<TreatyLadder> Ladders(const Treaties& treaties) {
  std::vector<TreatyLadder> ladders;
  const std::vector<span> spans = spansOf(treaties);
  for (const char* scope : {"inforce_only", "new_business_only"}) {
    const char* other = std::string_view(scope) == "inforce_only" ? "new_business_only" : "inforce_only";
    for (const span& sp : spans) {
      std::vector<const Treaty*> prop, retained, whole;
      for (const Treaty& t : treaties.Treaties) {
        if (t.AppliesTo == other || !cedesAt(t, sp.from)) continue;
        if (t.Form == "coinsurance" || t.Form == "modco") prop.push_back(&t);
      }
      // Without coinsurance or modco, what they leave the company is the
      // whole net amount at risk.
      for (const Treaty& t : treaties.Treaties) {
        if (t.AppliesTo == other || !cedesAt(t, sp.from) || t.Form == "coinsurance" || t.Form == "modco") continue;
        (t.AppliesToRetained && !prop.empty() ? retained : whole).push_back(&t);
      }
      auto ladder = [&](std::string amount, std::vector<BandLayer> layers, std::vector<BandLayer> shares) {
        TreatyLadder l;
        l.Amount = std::move(amount);
        l.Scope = scope;
        l.From = sp.from;
        l.To = sp.to;
        for (const BandLayer& s : shares) l.Proportional += s.Share;
        l.ProportionalTreaties = std::move(shares);
        l.Bands = Ladder(layers);
        ladders.push_back(std::move(l));
      };
      if (!prop.empty()) {
        std::vector<BandLayer> layers;
        for (const Treaty* t : prop) layers.push_back(bandLayerOf(*t));
        ladder("face", std::move(layers), {});
      }
      if (!whole.empty()) {
        std::vector<BandLayer> shares = proportionalShares(prop);
        std::vector<BandLayer> layers = shares;
        for (const Treaty* t : whole) layers.push_back(bandLayerOf(*t));
        ladder("net amount at risk", std::move(layers), std::move(shares));
      }
      if (!retained.empty()) {
        std::vector<BandLayer> layers;
        for (const Treaty* t : retained) layers.push_back(bandLayerOf(*t));
        ladder("retained net amount at risk", std::move(layers), {});
      }
    }
  }
  return mergeScopes(std::move(ladders));
}

std::string BandError::Message() const {
  const TreatyLadder& l = *Ladder;
  const std::string amount = l.Amount == "retained net amount at risk"
                                 ? "the net amount at risk the coinsurance and modco leave the company"
                                 : "the " + l.Amount;
  std::string where = "from " + grouped(-1, Band.Lower);
  where += Band.Upper > maxFinite ? " up" : " to " + grouped(-1, Band.Upper);
  std::vector<std::string> notes;
  if (l.Scope == "inforce_only") notes.push_back("on the business in force at the valuation date");
  if (l.Scope == "new_business_only") notes.push_back("on new business");
  if (l.From) notes.push_back("from " + l.From->String());
  if (l.To) notes.push_back("until " + l.To->String());
  if (!notes.empty()) where += " (" + base::Join(notes, ", ") + ")";
  std::vector<std::string> shares;
  for (const BandLayer& t : Band.Treaties) shares.push_back(t.Name + " " + percent(t.Share));
  const std::string advice =
      l.Proportional > 0
          ? "Lower the shares so they add up to at most 100% in that band, or give the YRT treaties "
            "applies_to_retained: true so they cede only what the coinsurance and modco leave the company."
          : "Lower the shares so they add up to at most 100% in that band.";
  const std::string text = base::Sprintf("the treaties cede more than all of %s %s \u2014 %s in total (%s). %s", amount,
                                         where, percent(Band.Total), base::Join(shares, ", "), advice);
  if (Line.empty()) return text;
  return base::Sprintf("Line %q: %s", Line, text);
}

base::Error CheckBands(const Treaties& treaties, std::string_view line) {
  std::vector<base::Error> kept;
  std::set<std::string> texts;
  for (TreatyLadder& l : Ladders(treaties)) {
    auto ladder = std::make_shared<const TreatyLadder>(std::move(l));
    for (const Band& b : ladder->Bands) {
      if (!b.OverFull()) continue;
      auto err = std::make_shared<const BandError>(std::string(line), ladder, b);
      if (texts.insert(err->Message()).second) kept.push_back(base::Error(err));
    }
  }
  return base::Join(std::move(kept));
}

}  // namespace quorvelin::reinsurance
