#include "runner/bases.h"

#include "base/format.h"
#include "yamlx/open.h"

namespace quorvelin::runner {

namespace {

// A blank path is no file: the loader's own error says so, as it would for
// any file that cannot be opened.
base::Error refuseBasisFile(const std::string& path, std::string_view what) {
  if (path.empty()) {
    base::Result<std::string> none = yamlx::ReadFile(path);
    if (!none) return none.error();
  }
  return base::Errorf("%s: this version does not read %s yet", path, what);
}

}  // namespace

const BasisLoading& NoBasisLoading() {
  static const BasisLoading none{
      .Reserves =
          [](const std::string& path) -> base::Result<ReserveBasisPtr> {
        return refuseBasisFile(path, "reserve bases");
      },
      .Nonforfeiture =
          [](const std::string& path) -> base::Result<NonforfeitureBasisPtr> {
        return refuseBasisFile(path, "nonforfeiture bases");
      },
      .Treaties =
          [](const std::string& path) -> base::Result<TreatySetPtr> {
        return refuseBasisFile(path, "treaty files");
      },
  };
  return none;
}

std::shared_ptr<const ReserveBasis> ReserveBasis::ForProduct(const std::shared_ptr<const ReserveBasis>& self,
                                                             std::string_view product) const {
  if (Method != "us_stat" && Method != "account_value" && Method != "cash_value") return self;
  auto b = std::make_shared<ReserveBasis>(*this);
  b->Product = std::string(product);
  return b;
}

}  // namespace quorvelin::runner
