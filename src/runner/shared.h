// The run-wide state: everything a run loads once and every line reads. The
// run's loading fills it; later stages read it or make adjusted copies.
//
//   shared s = ...;                    // from load
//   shared variant = s;                // a copy: its maps are the same objects
//   variant.bindReserves(lines);       // builds new maps; s is unchanged
//   s.labelsFor("term").reserve        // the reserve basis name of one line
//
// A copy shares the maps and the notes owners with the state it came from;
// a stage that changes a map builds a new one and points its own copy at it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "financials/financials.h"
#include "runner/bases.h"
#include "runner/ledger.h"
#include "runner/run_inputs.h"
#include "runner/runfile.h"
#include "runner/workbook.h"
#include "modelpoint/record_catalogue.h"
#include "settings/settings.h"
#include "yamlx/extends.h"

namespace quorvelin::runner {

// The names of a run's or line's reserve basis, nonforfeiture basis and
// treaty file, each with its file's SHA-256.
struct basisLabels {
  std::string reserve, reserveSHA;
  std::string nonforf, nonforfSHA;
  std::string reinsurance, reinsuranceSHA;
  friend bool operator==(const basisLabels&, const basisLabels&) = default;
};

// Which prepared line prints each shared note, so that of several versions
// of one line only the first prints it.
class notesOwners {
 public:
  // Whether `line` owns the note; the first line to ask becomes its owner.
  // Without an owners record (null) every line owns every note.
  static bool claim(notesOwners* owners, const std::string& note, const void* line);

 private:
  std::mutex mu_;
  std::map<std::string, const void*> by_;
};

// A reinsurance deal between two entities of the model: lines of one cede
// under its treaties, lines of another assume the business.
struct IntercompanyDeal {
  std::string Name;  // the treaty file's stem
  std::string Deal;
  std::string File;
  std::vector<std::string> Treaties;  // ceded under by some model line, in order of first sight
  std::vector<std::string> Ceding;    // in model order
  std::vector<std::string> Assumed;   // assumed_by as written
};

// A finding about the company structure.
struct Finding {
  std::string Level;  // "warn", ...
  std::string Text;
};

// What a linked new-sales line inherits from: its parent in-force line.
struct Inherit {
  std::string Parent;
  std::string Inforce;  // the parent's in-force file
  std::optional<projection::InforceLayout> Layout;  // filled by the plan loader with the line's own layout
  std::optional<base::Date> Valuation;
};

// The files a sensitivity lays over one line's liability assumptions.
struct lineOverlay {
  std::vector<yamlx::Layer> layers;    // in the order they are laid
  std::string sensitivity;             // the sensitivity that made it
  std::vector<std::string> notApplied; // all-lines keys the line's product does not take
};

class heldBudget;

template <class T>
using lineMap = std::shared_ptr<const std::map<std::string, T>>;

struct shared {
  bool replaceIndex = false;
  std::shared_ptr<const projection::Settings> settings;
  lineMap<ReserveBasisPtr> resBasis;
  lineMap<NonforfeitureBasisPtr> nfBasis;
  std::shared_ptr<const financials::Config> finCfg;
  lineMap<TreatySetPtr> treaties;
  basisLabels labels;
  lineMap<LedgerPtr> ledgers;
  bool anchors = false;
  lineMap<bool> newBusiness;
  std::vector<std::string> notes;
  int64_t scenario = 0;
  std::string selected;
  lineMap<TreatySetPtr> scopeTreaties;
  std::set<std::string> ownBlocks;
  lineMap<lineOverlay> overlays;  // a sensitivity's overlays by line
  std::string sensitivity;
  std::shared_ptr<const financials::PoolSpec> pool;
  std::vector<std::string> poolNotes;
  std::shared_ptr<const projection::Structure> structure;
  std::vector<Finding> structureFindings;
  std::vector<IntercompanyDeal> intercompany;
  runInputs inputs;         // absent: nothing is recorded
  std::string inputScope;   // the sensitivity whose inputs are recorded when sensitivity is empty
  std::shared_ptr<notesOwners> notesOwner;
  std::shared_ptr<heldBudget> held;  // the run's budget for held records; none: nothing is held
  // The calls that read reserve, nonforfeiture and treaty files, and the
  // asset side of the financials.
  const BasisLoading* bases = &NoBasisLoading();
  const financials::AssetLoading* assets = &financials::NoAssetLoading();

  // The run's financials: loaded, checked against the projection, and taken
  // for the run's fixed scenario.
  base::Result<std::shared_ptr<const financials::Config>> loadFinancials(const std::string& path) const;
  // Binds each line's reserve basis to the line, then sets the labels.
  void bindReserves(const std::vector<projection::Line>& lines);
  basisLabels labelsFor(std::string_view group) const;
  // What the statements workbook of a folder says about the run: `line`
  // empty for the company; the scenario only when the projection runs
  // scenarios.
  workbookLabel workbookLabelFor(const Options& o, const std::string& line, int64_t scenario,
                                 const std::vector<projection::Line>& lines) const;
  // Each line's name, product and reserve label, in order.
  std::vector<workbookLine> workbookLines(const std::vector<projection::Line>& lines) const;
  void setLabels(const std::vector<projection::Line>& lines);
  // The parent a linked new-sales line inherits from; none for any other
  // line, or when its parent has no in-force file.
  std::optional<Inherit> inheritOf(const projection::Line& line) const;

  // The input record's view for what one line reads, and for the company.
  runInputs lineIn(const projection::Line& line) const;
  runInputs companyIn() const;
  // Records each line's reserve, nonforfeiture, treaty and ledger files.
  void recordLines(const std::vector<projection::Line>& lines) const;
  // Records the files a line's records come from, without hashes: its
  // layout, its in-force file and its fund-by-deposit-year file.
  void recordRecords(const projection::Line& line, const projection::InforceLayout& layout) const;
  // The sensitivity's settings the line does not take, one text each.
  std::vector<std::string> notAppliedRows(const std::string& line) const;
  // Records the financials' files under the company.
  void recordFinancials() const;
};

// The scenario list the run uses.
std::string effectiveScenarios(const Options& o, const projection::Settings& s);

// "line %s: %w" in front of a line's error.
base::Error lineErr(std::string_view line, const base::Error& err);

}  // namespace quorvelin::runner
