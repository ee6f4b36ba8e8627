// The asset portfolio as the statements and the asset output files read it:
// a loaded portfolio (`Config`), what projecting it gives (`Result`, with
// its holdings `Snapshot`s and its `Trade`s), and the calls the statements
// make on it (`Engine`: project, scale, the earned-rate base), which the
// asset projection implements.
//
//   QV_ASSIGN_OR_RETURN(Result r, engine.Project(cfg, Options{.Months = 120}));
//   double base = EarnedRateBase(r, 0);     // the opening book value and accrued
//   std::optional<Result> all = Sum({&a, &b});
//
// A monthly list holds one value per projected month; an optional monthly
// list is empty when the projection had none of it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/error.h"
#include "layout/reader.h"
#include "scenarios/interest_rates.h"

namespace quorvelin::assets {

// The words of the opening-scale setting, in order.
extern const std::vector<std::string> ScaleTargets;

// The upper limits in years of the cash-flow gap buckets; one more bucket
// takes what lies beyond the last.
extern const std::vector<double> CashFlowGapBuckets;

// The balances reconciled for externally modelled assets, in the order of a
// ReconciliationRow's arrays.
extern const std::vector<std::string> BalanceNames;

struct Bond {
  std::string ID;
  double Par = 0;
  double BookValue = 0;
  double MarketValue = 0;
  double AccruedInterest = 0;
  // Terms read only for whether they exist.
  bool Mortgage = false, Structured = false, PrincipalSchedule = false, CallRule = false, CallTerms = false,
       SinkingFund = false, EventSchedule = false, ExternalModel = false;
};

// The structure kinds counted in reports, in their order.
extern const std::vector<std::string> Structures;

// The assumptions a portfolio or asset class was read with.
struct AssumptionsInfo {
  std::string SourceFile;
  std::vector<std::string> SourceFiles;  // the extends chain
  std::string SourceSHA256;
  std::vector<std::string> Operators;  // the operators applied while loading
};

// One file the holdings loader read.
struct FileInfo {
  std::string Portfolio, Class, Role, File, Layout, Record, SHA256;
  layout::ReadStats Stats;
  std::vector<std::string> Orphans;  // asset ids of cash-flow rows with no holding
  std::vector<std::string> Unread;   // columns nothing read
};

struct ClassInfo {
  std::string Name;
  AssumptionsInfo Assumptions;
};

struct YellowLineHolding {
  std::string ID;
  std::string Rating;
};

struct PortfolioInfo {
  std::string Name;
  std::vector<std::string> Tags;
  std::vector<FileInfo> Files;
  AssumptionsInfo Assumptions;
  std::vector<ClassInfo> Classes;
  int64_t Bonds = 0, External = 0, Mortgages = 0;
  std::map<std::string, int64_t> StructuredBy;
  std::optional<std::string> SaleTiers;  // the sale priority as text; none: not given
  std::vector<YellowLineHolding> YellowLine;  // structured holdings rated below A
};

struct StrategyInfo {
  std::string Name;
  std::vector<std::string> SourceFiles;
  std::string SourceSHA256;
  std::optional<FileInfo> Universe;
  std::vector<std::string> Operators;
};

struct RejectedRow {
  std::string File;
  layout::Rejection Rejection;
};

// What the holdings loader read for a pool.
struct PoolInfo {
  std::vector<PortfolioInfo> Portfolios;
  std::optional<StrategyInfo> Strategy;
  std::vector<RejectedRow> Rejected;
};

// A loaded asset portfolio.
struct Config {
  std::shared_ptr<const PoolInfo> Pool;  // the load report; none for a legacy asset file
  base::Date ValuationDate;
  std::vector<Bond> Bonds;
  std::string ScaleTo = "none";  // one of ScaleTargets
  double OpeningScale = 1;       // the factor the holdings were scaled by
  bool Scaled = false;           // Scale was applied
  bool HasBorrowingRate = false;
  bool HasAssetClass = false;
  bool HasStatementSchedule = false;
  std::string External;  // the external holdings file; empty: none
  // The interest-rate scenario set the portfolio projects on (its tenors
  // are the key rates); none when the run has none.
  std::shared_ptr<const scenarios::InterestRates> InterestRates;
  std::string SourceFile;  // the asset file, or what the pool comes from
  // The files it was read from are the loader's (its record carries them).
  std::vector<std::string> Warnings;
};

struct Trade {
  int64_t Month = 0;
  std::string Kind;
  std::string Holding;
  std::string Template;
  double Par = 0;
  double Price = 0;
  double BookValue = 0;
  double Accrued = 0;
  double Proceeds = 0;
  double RealisedGain = 0;
  double Costs = 0;
  std::string Reason;
};

struct HoldingTrace {
  std::string Record;
  std::string Shape;
  std::string RatingScale;
  std::optional<base::Date> FinalPrincipal;  // none: unset
  double WAL = 0;
  bool HasWAL = false;
  bool Extended = false;
};

struct HoldingRow {
  std::string ID, Template, Rating, AssetClass, Source, Portfolio, StatementSchedule, Segment;
  double Par = 0, BookValue = 0, AccruedInterest = 0, MarketValue = 0;
  base::Date Maturity;
  bool Callable = false;
  std::string Structure, Collateral, PropertyType;
  double LTV = 0, DSCR = 0;
  std::optional<HoldingTrace> Trace;
};

struct Analytics {
  double PV = 0, Duration = 0, Convexity = 0;
  std::vector<double> KRD;  // by tenor
  double DollarDuration = 0;
  std::vector<double> DollarKRD;  // by tenor
};

struct ExternalAnalytics : Analytics {
  double VendorDuration = 0;
  bool HasVendor = false;
};

struct ALM {
  Analytics Assets, Liabilities;
  std::vector<double> CashFlowGaps;  // one per gap bucket
  std::optional<ExternalAnalytics> External;
};

struct Snapshot {
  int64_t Month = 0;
  std::vector<HoldingRow> Holdings;
  struct ALM ALM;
};

struct ReconciliationRow {
  std::string AssetID;
  int64_t Scenario = 0;
  int64_t Month = 0;
  double File[3] = {}, Engine[3] = {};
  bool Given[3] = {};  // the holding's file gave the balance
  double OpeningPar = 0;
};

// One asset class's or portfolio's balances; an opening one holds one value.
struct ClassValues {
  std::string Class;
  std::vector<double> BookValue, MarketValue;
};

struct Result {
  std::vector<double> Par, BookValue, AccruedInterest, MarketValue, Cash, Coupons, Principal, Prepayment, Recovery,
      CalledPrincipal, CallGains, PrepaymentPenalties, InterestIncome, Amortization, InvestmentExpenses,
      DefaultLosses, CashInterest, BorrowingCost, NetInvestmentIncome, RecognisedGains, LiabilityCashFlow,
      ExtendedBalance, ExtendedPrincipal, Purchases, SalesProceeds, RealisedGains, TransactionCosts;
  double OpeningExtendedBalance = 0;
  bool LoanPrepayment = false;  // some holding prepays as a loan
  double OpeningPar = 0, OpeningBookValue = 0, OpeningAccruedInterest = 0, OpeningMarketValue = 0, OpeningCash = 0;
  bool CashEarnsInterest = false;
  std::vector<Trade> Trades;
  std::vector<Snapshot> Snapshots;
  std::vector<ReconciliationRow> Reconciliation;
  std::vector<ClassValues> ByClass, OpeningByClass, ByPortfolio, OpeningByPortfolio;
  std::vector<std::string> ReconciliationNotes;

  size_t Months() const { return BookValue.size(); }
};

struct Options {
  base::Date ValuationDate;
  int64_t Months = 0;
  std::vector<double> LiabilityCashFlow;  // one amount a month, added to cash
  // Called at the end of month t with the result so far; its amount joins
  // the month's liability cash flow and cash.
  std::function<double(int64_t t, const Result& soFar)> MonthEndCashFlow;
  double OpeningCash = 0;
  bool MarketValues = false;
  bool NoCashFloor = false;
  bool Unscaled = false;
  std::vector<int64_t> SnapshotMonths;
  bool ByPortfolio = false;
};

// The invested base of month t: book value plus accrued interest (plus cash
// when cash earns interest) at the end of the month before, or the opening
// values for the first month.
double EarnedRateBase(const Result& r, size_t t);

// None for no results, the one for one, else a result whose monthly lists
// and tables are the month-by-month sums (trades and snapshots joined in
// the given order). Lists of different lengths are refused.
base::Result<std::optional<Result>> Sum(std::span<const Result* const> results);

// The asset projection, which the statements and the asset files call and
// the asset engine implements.
class Engine {
 public:
  virtual ~Engine() = default;
  virtual base::Result<Result> Project(const Config& cfg, const Options& opt) const = 0;
  // A copy whose holdings' par, book, market and accrued values are
  // multiplied by the factor, recorded as its OpeningScale.
  virtual Config Scale(const Config& cfg, double factor) const = 0;
};

}  // namespace quorvelin::assets
