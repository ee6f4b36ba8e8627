// A record already on extended term insurance.
#include "base/format.h"
#include "modelpoint/modelpoint.h"

namespace quorvelin::projection {

base::Error ETIStatus::validate(const ModelPoint& mp) const {
  const ParTerms& par = mp.Participating;
  const std::pair<std::string_view, bool> holds[] = {
      {"loan_balance", mp.Loans.Balance != 0},
      {"riders", !mp.Riders.Attached.empty()},
      {"pua_face", par.PUAFace != 0},
      {"dividend_accumulations", par.DividendAccumulations != 0},
      {"premium_credit", par.PremiumCredit != 0},
      {"premium_credit_held", par.PremiumCreditHeld != 0},
  };
  for (const auto& [field, held] : holds) {
    if (!held) continue;
    return fieldError({std::string(field), "eti_amount"},
                      base::Errorf("%s: %s: a record on extended term (eti_amount) holds no %s: its policies have no "
                                   "premiums, loan, riders or dividend values; leave it blank",
                                   mp.ID, field, field));
  }
  QV_TRY(nonNegativeField(mp.ID, "eti_amount", Amount));
  QV_TRY(nonNegativeField(mp.ID, "eti_endowment", Endowment));
  if (ExpiryMonth <= 0) {
    return fieldError({"eti_expiry_month"},
                      base::Errorf("%s: eti_expiry_month %d: a record on extended term needs the policy month its "
                                   "cover ends, above 0",
                                   mp.ID, ExpiryMonth));
  }
  return {};
}

bool ModelPoint::canElectExtendedTerm(bool lapseBeforePremium) const {
  const int64_t d = DurationMonths < 0 ? 0 : DurationMonths;
  const bool before = lapseBeforePremium && PremiumProjected(d);
  return PeriodicPremiums() && d + (before ? 0 : 1) < PayYears * 12;
}

bool ETIFlows::CanElect(const ModelPoint& mp) const { return mp.canElectExtendedTerm(lapseBeforePremium); }

}  // namespace quorvelin::projection
