// A group's projected income statement and balance sheet, month by month
// (`Statement`), and its columns for presentation (`Year`): the opening
// column at the valuation date, single months and calendar years.
//
//   QV_ASSIGN_OR_RETURN(Statement s, build(key, agg, periodStarts, *cfg, surplus, 0.5, std::nullopt));
//   Year opening = s.OpeningYear();
//   std::vector<Year> years = s.Annual();      // first and last may be part years
//
// Month t (0 to n − 1) stands for projection month t + 1; every monthly list
// has n entries, except the hedge, loan and tax lists, which are empty when
// the statement has no hedges, no loans or no tax.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "base/date.h"
#include "base/error.h"
#include "engine/aggregate.h"
#include "financials/financials.h"

namespace quorvelin::financials {

// One asset segment's projection behind the company statement.
struct SegmentResult {
  std::string Name;
  bool Standalone = false;
  std::shared_ptr<const AssetConfig> Assets;  // as projected: scaled when scaled
  std::shared_ptr<const assets::Result> Result;
  double OpeningLiabilities = 0;
  double OpeningScale = 0;  // 0: not scaled
  double Short = 0;         // a standalone account's shortfall against its liabilities
};

// The investment income of month t from the reserves held at the start of
// the month (base), the amount that arrives at its start and the month's
// liability flow.
using IncomeFunc = std::function<double(size_t t, double base, double start, double flow)>;

// One column of a statement: the opening column, a month or a calendar year.
struct Year {
  int64_t Year = 0;
  int64_t Months = 0;
  base::Date AsOf;
  double Premiums = 0, InvestmentIncome = 0, DeathBenefits = 0, Surrenders = 0, Expenses = 0, Commissions = 0,
         IncreaseInReserves = 0, PreTaxIncome = 0, AnnuityPayments = 0, RealisedGains = 0, RiderClaims = 0,
         AnnuitizationBenefits = 0, CededAnnuitizationBenefits = 0, CededRiderClaims = 0,
         CommissionChargebacks = 0, HedgePayoffs = 0, HedgeCosts = 0, CededPremiums = 0, YRTPremiums = 0,
         NetPremiums = 0, CededDeathBenefits = 0, CededSurrenders = 0, CededAnnuityPayments = 0, NetBenefits = 0,
         Allowances = 0, ModcoAdjustment = 0, RecapturePayments = 0, InitialPremiums = 0, CedingCommissions = 0;
  double Assets = 0, Reserves = 0, Surplus = 0, GrossReserves = 0, ReserveCredit = 0;
  double PolicyholderDividends = 0, TerminalDividends = 0, DividendAccumulations = 0;
  double Liabilities = 0;
  double PolicyLoanInterest = 0, PolicyLoansToPaidUp = 0, PolicyLoanCashFlows = 0, LoanWriteOffs = 0;
  double PolicyLoans = 0, LoanOffset = 0;
  double BondsBook = 0, AccruedInterest = 0, Cash = 0, Borrowings = 0, MarketValue = 0;
  double OpeningSurplus = 0;
  double TaxableIncome = 0, IncomeTax = 0, NetIncome = 0, TaxReserves = 0;

  // Folds month column m into this column: flows add, balances become m's.
  void add(const struct Year& m);
};

struct Statement {
  std::string Group;
  std::vector<base::Date> PeriodStart;
  std::vector<double> Premiums, InvestmentIncome, InvestmentExpenses, DefaultLosses, DeathBenefits, Surrenders,
      AnnuityPayments, AnnuitizationBenefits, Expenses, Commissions, IncreaseInReserves, PreTaxIncome;
  bool Taxed = false;
  std::vector<double> TaxableIncome, IncomeTax, NetIncome, TaxReserves;
  double OpeningTaxReserves = 0;
  std::vector<double> RealisedGains, RiderClaims;
  bool Riders = false;
  std::vector<double> CommissionChargebacks;
  bool Chargebacks = false;
  std::vector<double> HedgePayoffs, HedgeCosts;
  bool Hedged = false;
  std::vector<double> CededPremiums, YRTPremiums, NetPremiums, CededDeathBenefits, CededSurrenders,
      CededAnnuityPayments, CededAnnuitizationBenefits, CededRiderClaims, NetBenefits, Allowances, ModcoAdjustment,
      GrossReserves, ReserveCredit;
  double OpeningGrossReserves = 0, OpeningReserveCredit = 0;
  std::vector<double> RecapturePayments, InitialPremiums, CedingCommissions;
  bool Recaptures = false, Inception = false;
  std::vector<double> Assets, Reserves, Surplus;
  double OpeningAssets = 0, OpeningReserves = 0, OpeningSurplus = 0;
  std::vector<double> PolicyholderDividends, TerminalDividends, DividendAccumulations;
  double OpeningDividendAccumulations = 0;
  bool Par = false;
  bool Reinsured = false;
  bool Loans = false;
  std::string LoanTreatment;
  std::vector<double> PolicyLoans, LoanOffset, PolicyLoanInterest, PolicyLoansToPaidUp, PolicyLoanCashFlows,
      LoanWriteOffs;
  double OpeningPolicyLoans = 0, OpeningLoanOffset = 0;
  std::shared_ptr<const assets::Result> Portfolio;
  std::vector<std::string> Notes;
  double OpeningAssetScale = 0;
  std::vector<SegmentResult> Segments;

  // The opening column at the valuation date.
  struct Year OpeningYear() const;
  // The column of projection month t + 1.
  struct Year Month(size_t t) const;
  // The calendar-year columns in date order.
  std::vector<struct Year> Annual() const;
  // 0, then every month that ends a calendar year, and the last month once.
  std::vector<int64_t> YearEndMonths() const;

  // The liability flow and the amount arriving at the start of month t, as
  // the income function takes them.
  struct flowAndStart {
    double flow = 0;
    double start = 0;
  };
  flowAndStart netFlow(const engine::Aggregate& agg, size_t t) const;
  void parMonth(const engine::ParAggregate& par, size_t t);

  // The income function under asset_portfolio: the company total takes the
  // whole projection of the portfolio (or of its segments), any other group
  // the standalone portfolio's earned rate on its reserves.
  base::Result<IncomeFunc> portfolioIncome(const engine::Aggregate& agg, const Config& cfg, double initialSurplus);
  base::Result<IncomeFunc> segmentIncome(const engine::Aggregate& agg, const Config& cfg, double initialSurplus);
  // Refuses a negative opening cash the portfolio cannot borrow; notes one
  // far from the liabilities.
  base::Error checkOpeningCash(const AssetConfig& a, double cash, double liabilities, std::string_view prefix = "");
};


// Builds the statement of a group. `summed`, when given, is the income of
// every month and replaces the config's income basis.
base::Result<Statement> build(const std::string& group, const engine::Aggregate& agg,
                              std::span<const base::Date> periodStarts, const Config& cfg, double initialSurplus,
                              double cashFlowTiming, std::optional<std::span<const double>> summed);

// build with the income summed from the statements of the other groups.
base::Result<Statement> BuildSummed(const std::string& group, const engine::Aggregate& agg,
                                    std::span<const base::Date> periodStarts, const Config& cfg,
                                    double initialSurplus, double cashFlowTiming,
                                    std::span<const Statement* const> others);

// The liability cash flow an asset projection takes, one entry per month:
// after reinsurance when reinsured, less participating cash dividends; no
// horizon amounts.
std::vector<double> LiabilityNetCashFlows(const engine::Aggregate& agg);

// The liabilities at the valuation date of an aggregate under this config:
// its statement's opening reserves, with dividend accumulations.
base::Result<double> openingLiabilities(const engine::Aggregate& agg, const Config& cfg,
                                        std::span<const base::Date> periodStarts);

// An amount for notes: "2.3m" from a million up, else two decimals.
std::string Amount(double x);

// The monthly rates of a flat annual rate: for a whole month, and for the
// rest of the month after flows that fall at `cashFlowTiming` of it.
struct MonthlyRates {
  double whole = 0;
  double afterFlows = 0;
};
MonthlyRates monthlyRates(double annual, double cashFlowTiming);

}  // namespace quorvelin::financials
