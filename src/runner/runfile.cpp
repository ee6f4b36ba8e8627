#include "runner/runfile.h"

#include "base/path.h"
#include "base/strings.h"
#include "yamlx/path_resolve.h"
#include "yamlx/strict_load.h"
#include "yamlx/text/encode.h"

namespace quorvelin::runner {

base::Result<RunFile> LoadRunFile(const std::string& path) {
  RunFile rf;
  base::Outcome<yamlx::File> got = yamlx::Load(path, rf);
  if (!got.ok()) return got.error();
  return rf;
}

base::Result<std::string> RunFileText(const std::string& path, RunFile rf) {
  QV_ASSIGN_OR_RETURN(std::string body, yamlx::EncodeRecord(rf));
  return "# Quorvelin run. Paths are relative to this file; \"none\" turns off the\n"
         "# reserves, nonforfeiture or financials basis. lines: [] runs every line.\n"
         "# Run it with:  quorvelin -run " +
         base::filepath::Base(path) + "\n\n" + body;
}

Options RunFile::Options(const std::string& path) const {
  runner::Options o;
  const std::string dir = base::filepath::Dir(path);
  if (!Entities.empty() || !Blocks.empty()) {
    auto sel = std::make_shared<StructureSelection>();
    sel->Entities = base::Join(Entities, ",");
    sel->Blocks = base::Join(Blocks, ",");
    o.Select = std::move(sel);
  }
  o.Projection = yamlx::Resolve(dir, Projection);
  o.Reserves = yamlx::Resolve(dir, Reserves);
  o.Nonforfeiture = yamlx::Resolve(dir, Nonforfeiture);
  o.Financials = yamlx::Resolve(dir, Financials);
  o.Out = yamlx::Resolve(dir, Out);
  o.Sensitivities = yamlx::Resolve(dir, Sensitivities);
  o.Store = yamlx::Resolve(dir, Store);
  o.Lines = base::Join(Lines, ",");
  o.Portfolios = base::Join(Portfolios, ",");
  o.Strategy = Strategy;
  o.Scenarios = Scenarios;
  o.Detail = Detail;
  o.SensitivitiesRun = SensitivitiesRun;
  o.PolicySummary = PolicySummary;
  o.Seriatim = Seriatim;
  o.Workers = Workers;
  o.RejectRows = RejectRows;
  o.LoadReport = LoadReport.value_or(true);
  o.RunFile = path;
  return o;
}

}  // namespace quorvelin::runner
