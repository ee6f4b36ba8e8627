// Test records shared by the payout annuity tests: a single-life monthly
// annuity immediate for life on a single premium, undated, at policy month 0.
#pragma once

#include "modelpoint/modelpoint.h"

namespace quorvelin::projection::testrecords {

inline ModelPoint lifeAnnuity(double payment, double singlePremium) {
  ModelPoint mp;
  mp.ID = "P1";
  mp.IssueAge = 70;
  mp.PolicyCount = 1;
  mp.PremiumMode = "single";
  mp.PayYears = 1;
  mp.ModalPremium = singlePremium;
  mp.Annuity.Form = "life";
  mp.Annuity.Frequency = "monthly";
  mp.Annuity.Payment = payment;
  return mp;
}

}  // namespace quorvelin::projection::testrecords
