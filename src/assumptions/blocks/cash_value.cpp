#include "assumptions/blocks/cash_value.h"

#include <array>

#include "base/format.h"
#include "yamlx/checks.h"
#include "yamlx/decode.h"

namespace quorvelin::assumptions {

template class Varying<cashValueFile>;
template class Varying<CashValueSpec>;

base::Error cashValueList::decodeYAML(const yamlx::Node& n, yamlx::Decoder& d) {
  return d.decode(n, static_cast<std::vector<cashValueFile>&>(*this));
}

namespace {

// A group's node and its members, each built in order; a member that gives
// no node still takes its place.
base::Outcome<std::shared_ptr<const CashValueSpec>> buildGroup(const CashValueKind& kind,
                                                               const cashValueList& members) {
  auto node = std::make_shared<CashValueSpec>();
  node->Kind = kind;
  node->Of.reserve(members.size());
  std::vector<base::Error> errs;
  if (members.empty()) errs.push_back(base::New("give at least one cash value to combine"));
  for (size_t i = 0; i < members.size(); ++i) {
    base::Outcome<std::shared_ptr<const CashValueSpec>> member = members[i].build();
    if (member.error()) errs.push_back(base::Errorf("%d: %w", i + 1, member.error()));
    node->Of.push_back(member.has_value() ? *member : nullptr);
  }
  std::shared_ptr<const CashValueSpec> built = std::move(node);
  if (errs.empty()) return built;
  return {std::move(built), base::Errorf("%s: %w", kind, base::Join(std::move(errs)))};
}

}  // namespace

base::Error checkShares(const std::vector<double>& shares) {
  if (shares.empty()) return base::New("pct_of_face: give by_policy_year, the share of face by policy year");
  return yamlx::NonNegatives("pct_of_face: by_policy_year", shares);
}

base::Outcome<std::shared_ptr<const CashValueSpec>> cashValueFile::build() const {
  std::vector<CashValueKind> kinds;
  if (NonforfeitureMinimum) kinds.emplace_back("nonforfeiture_minimum");
  if (PctOfFace) kinds.emplace_back("pct_of_face");
  if (GreatestOf) kinds.emplace_back("greatest_of");
  if (LeastOf) kinds.emplace_back("least_of");
  if (kinds.empty()) return base::New("give one of nonforfeiture_minimum, pct_of_face, greatest_of or least_of");
  // Errors inside a block that names several kinds are not reported: which
  // kind was meant is the one question.
  if (kinds.size() > 1) return base::Errorf("give one kind of cash value in each, not %v", kinds);

  if (NonforfeitureMinimum) {
    return std::shared_ptr<const CashValueSpec>(
        std::make_shared<const CashValueSpec>(CashValueSpec{.Kind = kinds.front(), .Label = NonforfeitureMinimum->Label}));
  }
  if (PctOfFace) {
    std::shared_ptr<const CashValueSpec> node = std::make_shared<const CashValueSpec>(
        CashValueSpec{.Kind = kinds.front(),
                      .Label = PctOfFace->Label,
                      .ByPolicyYear = RepeatingVector(PctOfFace->ByPolicyYear),
                      .Interpolate = PctOfFace->Interpolate});
    if (base::Error err = checkShares(PctOfFace->ByPolicyYear)) return {std::move(node), err};
    return node;
  }
  return buildGroup(kinds.front(), GreatestOf ? *GreatestOf : *LeastOf);
}

base::Outcome<std::shared_ptr<const CashValueSpec>> ReadCashValue(std::string_view yaml) {
  cashValueFile f;
  if (base::Error err = yamlx::Decode(yaml, f)) return err;
  return f.build();
}

std::pair<Varying<CashValueSpec>, base::Error> buildCashValues(Varying<cashValueFile> written) {
  written.name = "cash_values";
  const std::function<base::Result<CashValueSpec>(const cashValueFile&)> one =
      [](const cashValueFile& f) -> base::Result<CashValueSpec> {
    base::Outcome<std::shared_ptr<const CashValueSpec>> built = f.build();
    if (built.error()) return built.error();
    return **built;
  };
  auto [rules, err] = mapVarying<CashValueSpec, cashValueFile>(one, written);
  if (err) return {std::move(rules), base::Errorf("cash_values: %w", err)};
  return {std::move(rules), base::Error{}};
}

}  // namespace quorvelin::assumptions
