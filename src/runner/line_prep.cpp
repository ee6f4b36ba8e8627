#include "runner/line_prep.h"

#include <cstring>

#include "base/format.h"
#include "base/io.h"
#include "base/path.h"
#include "base/strings.h"
#include "inforce/depositfund.h"
#include "modelpoint/products.h"
#include "platform/files.h"
#include "platform/sha256.h"
#include "runner/attribute_checks.h"
#include "runner/line_checks.h"
#include "runner/pool.h"
#include "runner/structure.h"
#include "yamlx/open.h"

namespace quorvelin::runner {

namespace {

template <class T>
T lineValue(const lineMap<T>& m, const std::string& line) {
  if (!m) return T{};
  auto it = m->find(line);
  return it == m->end() ? T{} : it->second;
}

}  // namespace

yamlx::ByteSource hashingReader(yamlx::ByteSource r, std::function<void(const std::string&)> done) {
  struct state {
    yamlx::ByteSource r;
    platform::SHA256 h;
    std::function<void(const std::string&)> done;
  };
  auto st = std::make_shared<state>(state{std::move(r), platform::SHA256(), std::move(done)});
  return [st](std::span<char> buf) -> base::Result<size_t> {
    base::Result<size_t> n = st->r(buf);
    if (!n) return n;
    if (*n > 0) st->h.Update(std::string_view(buf.data(), *n));
    if (*n == 0 && !buf.empty() && st->done) {
      auto done = std::move(st->done);
      st->done = nullptr;
      done(st->h.Hex());
    }
    return n;
  };
}

yamlx::ByteSource bufferedSource(yamlx::ByteSource r, size_t bytes) {
  struct state {
    yamlx::ByteSource r;
    std::vector<char> buf;
    size_t at = 0, end = 0;
  };
  auto st = std::make_shared<state>(state{std::move(r), std::vector<char>(bytes), 0, 0});
  return [st](std::span<char> out) -> base::Result<size_t> {
    if (out.empty()) return size_t{0};
    if (st->at == st->end) {
      QV_ASSIGN_OR_RETURN(size_t n, st->r(st->buf));
      st->at = 0;
      st->end = n;
      if (n == 0) return size_t{0};
    }
    size_t n = std::min(out.size(), st->end - st->at);
    std::memcpy(out.data(), st->buf.data() + st->at, n);
    st->at += n;
    return n;
  };
}

base::Result<std::vector<double>> earnedRatePath(const projection::Line& line, const assumptions::Basis& basis,
                                                 const shared& sh, engine::Engine& e) {
  if (!basis.ReadsEarnedRate() || readsPool(basis, sh.finCfg.get())) return std::vector<double>{};
  if (!sh.finCfg) {
    return base::New(
        "a crediting earned_rate follows the portfolio's earned rate, so give a financials config (an asset "
        "portfolio or a NIER), not -financials none");
  }
  base::Result<std::vector<double>> path = sh.finCfg->ForLine(line.Name)->EarnedRates(e.Months());
  if (!path) return base::Errorf("earned rates for crediting: %w", path.error());
  QV_TRY(e.SetEarnedPath(*path, std::nullopt));
  return std::move(*path);
}

base::Result<std::unique_ptr<preparedLine>> prepareLine(const projection::Line& line, const shared& sh) {
  QV_ASSIGN_OR_RETURN(assumptions::Basis loaded, loadBasis(line, sh));
  auto basis = std::make_shared<const assumptions::Basis>(std::move(loaded));
  const projection::Settings& set = *sh.settings;
  QV_ASSIGN_OR_RETURN(engine::Engine built,
                      engine::NewEngine(basis, projection::Config{.HorizonMonths = set.HorizonYears * 12,
                                                                  .ValuationDate = set.ValuationDate,
                                                                  .Product = line.Product,
                                                                  .CashFlowTiming = set.CashFlowTiming}));
  auto eng = std::make_shared<engine::Engine>(std::move(built));
  if (sh.scenario > 0) QV_TRY(eng->SetScenario(sh.scenario));

  QV_ASSIGN_OR_RETURN(std::vector<double> nier, earnedRatePath(line, *basis, sh, *eng));

  QV_ASSIGN_OR_RETURN(projection::InforceLayout layout, lineLayout(line, *basis));
  sh.recordRecords(line, layout);
  TreatySetPtr treaties = lineValue(sh.treaties, line.Name);
  QV_TRY(checkTreatyFields(treaties.get(), layout));
  QV_TRY(checkAttributes(*basis, treaties.get(), layout));

  auto pl = std::make_unique<preparedLine>();
  pl->line = line;
  pl->basis = basis;
  pl->engine = eng;
  pl->unmapped = unmappedWarnings(line.Name, *basis, treaties.get(), layout);
  pl->layout = std::make_shared<const projection::InforceLayout>(std::move(layout));
  pl->resBasis = lineValue(sh.resBasis, line.Name);
  pl->ledger = lineValue(sh.ledgers, line.Name);
  pl->scenario = sh.scenario;
  pl->nier = std::move(nier);

  // The face schedule by policy year is part of the contract, so a basis
  // that leaves out face growth still values it; say so once however many
  // rules give a schedule.
  if (NonforfeitureBasisPtr nf = lineValue(sh.nfBasis, line.Name); nf && !nf->IncludesFaceGrowth) {
    for (const assumptions::DeathBenefitSpec& spec : basis->DeathBenefit.Values()) {
      if (spec.FaceByPolicyYear.empty()) continue;
      pl->unmapped.push_back(
          "include_face_growth: false now excludes face growth only: the face schedule by policy year "
          "(death_benefit.face_by_policy_year) is contractual and is always valued");
      break;
    }
  }
  return pl;
}

base::Result<openedInforce> preparedLine::openInforce(const shared& sh) {
  QV_ASSIGN_OR_RETURN(platform::File f, yamlx::Open(line.Inforce));
  auto file = std::make_shared<platform::File>(std::move(f));
  yamlx::ByteSource raw = [file](std::span<char> buf) { return file->Read(buf); };
  if (inforceSHA.empty()) {
    raw = hashingReader(std::move(raw), [this, in = sh.lineIn(line)](const std::string& sha) {
      inforceSHA = sha;
      in.addHashed("inforce", line.Inforce, sha);
    });
  }
  base::Result<std::unique_ptr<projection::InforceReader>> r = inforceReader(std::move(raw), sh);
  if (!r) {
    (void)file->Close();
    return r.error();
  }
  // The id set is sized once for the file's rows; without a size it grows.
  if (base::Result<platform::FileInfo> info = platform::Stat(line.Inforce)) (*r)->SetInputBytes(info->Size);
  return openedInforce{std::move(file), std::move(*r)};
}

base::Result<std::unique_ptr<projection::InforceReader>> preparedLine::inforceReader(yamlx::ByteSource stream,
                                                                                     const shared& sh) const {
  yamlx::ByteSource buffered = bufferedSource(std::move(stream), InforceBufferBytes);
  base::Result<std::unique_ptr<projection::InforceReader>> made =
      projection::InforceReader::New(std::move(buffered), *layout);
  if (!made) return base::Errorf("%s: %w", line.Inforce, made.error());
  std::unique_ptr<projection::InforceReader> r = std::move(*made);
  r->SetBasis(basis.get());
  if (base::Error err = r->SetProduct(line.Product)) return base::Errorf("%s: %w", line.Inforce, err);
  if (base::Error err = r->SetAllowDuplicateIDs(line.AllowDuplicateIDs)) {
    return base::Errorf("%s: %w", line.Inforce, err);
  }
  QV_TRY(r->SetKeep(line.Name, line.KeepRecords));
  if (sh.settings->ValuationDate) r->SetValuationDate(*sh.settings->ValuationDate);
  if (TreatySetPtr t = lineValue(sh.treaties, line.Name)) r->SetTreaties(t->Reads);
  if (std::string block = readerBlock(sh); !block.empty()) r->SetBlock(line.Name, block);
  if (ignoresSG(sh)) r->IgnoreSecondaryGuaranteeFields();
  QV_TRY(setFundByDepositYear(*r));
  return r;
}

std::string preparedLine::readerBlock(const shared& sh) const {
  if (!sh.structure) return "";
  bool wanted = sh.settings->Structure.Declared;
  if (!wanted) {
    const lineMap<TreatySetPtr>& treaties = sh.scopeTreaties ? sh.scopeTreaties : sh.treaties;
    if (treaties) wanted = !dealsWithAssets(sh.settings->Lines, *treaties).empty();
  }
  if (!wanted) return "";
  const projection::Block* b = sh.structure->BlockOf(line.Name);
  return b ? b->Name : "";
}

bool declaresSecondaryGuarantees(const assumptions::Basis& b) {
  return (b.UniversalLife && !b.UniversalLife->SecondaryGuarantees.empty()) ||
         (b.IndexedUniversalLife && !b.IndexedUniversalLife->UL.SecondaryGuarantees.empty());
}

bool preparedLine::ignoresSG(const shared& sh) const {
  if (sh.sensitivity.empty() || !projection::TakesLayoutField(line.Product, "sg_status")) return false;
  return !declaresSecondaryGuarantees(*basis);
}

base::Error preparedLine::setFundByDepositYear(projection::InforceReader& reader) const {
  if (!line.FundByDepositYear.empty()) {
    QV_ASSIGN_OR_RETURN(projection::FundByDepositYear t, projection::LoadFundByDepositYear(line.FundByDepositYear));
    reader.SetFundByDepositYear(std::make_shared<const projection::FundByDepositYear>(std::move(t)));
  } else if (resBasis && resBasis->ChangeInFund) {
    // Every record then counts as one without a fund by deposit year.
    reader.SetFundByDepositYear(std::make_shared<const projection::FundByDepositYear>());
  }
  return {};
}

std::string preparedLine::fundByDepositYearNote(int64_t blank, int64_t scaled) const {
  if (!resBasis || !resBasis->ChangeInFund || (blank == 0 && scaled == 0)) return "";
  std::string note = base::Sprintf("note        %s: change-in-fund basis:", line.Name);
  if (blank > 0) {
    note += base::Sprintf(" %d records have no fund by deposit year and are valued with their whole fund from the "
                          "issue year;",
                          blank);
  }
  if (scaled > 0) note += base::Sprintf(" %d records' deposit year shares did not sum to 1 and were scaled to 1;", scaled);
  note.pop_back();
  return note;
}

std::string preparedLine::inforceHash() {
  if (!inforceSHA.empty()) return inforceSHA;
  base::Result<std::string> sha = platform::SHA256File(line.Inforce);
  if (!sha) return "";
  inforceSHA = *sha;
  return inforceSHA;
}

base::Error preparedLine::checkRecords(const shared& sh) {
  QV_ASSIGN_OR_RETURN(openedInforce in, openInforce(sh));
  base::Error readErr;
  for (;;) {
    base::Result<projection::ModelPoint> mp = in.reader->Next();
    if (mp) continue;
    if (!base::Is(mp.error(), base::ErrEOF())) readErr = base::Errorf("%s: %w", line.Inforce, mp.error());
    break;
  }
  in.reader.reset();
  (void)in.file->Close();
  return readErr;
}

base::Result<std::pair<int64_t, int64_t>> preparedLine::detailRecordCounts(
    const std::function<bool(const projection::ModelPoint&)>& want, bool rejectRows, const shared& sh) {
  QV_ASSIGN_OR_RETURN(openedInforce in, openInforce(sh));
  if (rejectRows) in.reader->Reject = [](const layout::Rejection&) {};
  int64_t total = 0, selected = 0;
  base::Error readErr;
  for (;;) {
    base::Result<projection::ModelPoint> mp = in.reader->Next();
    if (!mp) {
      if (!base::Is(mp.error(), base::ErrEOF())) readErr = mp.error();
      break;
    }
    ++total;
    if (want && want(*mp)) ++selected;
  }
  in.reader.reset();
  (void)in.file->Close();
  if (readErr) return readErr;
  return std::pair{total, selected};
}

int64_t countRows(const std::string& path, const std::string& layoutPath) {
  base::Result<projection::InforceLayout> l = projection::LoadInforceLayout(layoutPath);
  if (!l) return 0;
  base::Result<platform::File> f = yamlx::Open(path);
  if (!f) return 0;
  const layout::Layout& lay = l->Layout();
  int64_t skip = lay.SkipRows + (lay.Header ? 1 : 0);
  constexpr size_t maxLine = size_t{16} << 20;
  std::vector<char> buf(size_t{64} << 10);
  std::string lineText;
  int64_t lineNo = 0, count = 0;
  bool tooLong = false;
  auto endLine = [&] {
    if (!tooLong && lineNo >= skip && !base::TrimSpace(lineText).empty()) ++count;
    ++lineNo;
    lineText.clear();
  };
  for (;;) {
    base::Result<size_t> n = f->Read(buf);
    if (!n || *n == 0) break;
    std::string_view chunk(buf.data(), *n);
    while (!chunk.empty()) {
      size_t nl = chunk.find('\n');
      lineText.append(chunk.substr(0, nl));
      if (lineText.size() > maxLine) {
        tooLong = true;
        break;
      }
      if (nl == std::string_view::npos) break;
      endLine();
      chunk.remove_prefix(nl + 1);
    }
    if (tooLong) break;
  }
  if (!tooLong && !lineText.empty()) endLine();
  (void)f->Close();
  return count;
}

bool noMortality(const assumptions::Basis& basis) {
  for (const auto& t : basis.MortalityTable.Values()) {
    if (t && base::filepath::Base(t->Name) == "no_mortality.csv") return true;
  }
  return false;
}

}  // namespace quorvelin::runner
