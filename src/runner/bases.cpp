#include "runner/bases.h"

#include "base/format.h"

namespace quorvelin::runner {

const BasisLoading& NoBasisLoading() {
  static const BasisLoading none{
      .Reserves =
          [](const std::string& path) -> base::Result<ReserveBasisPtr> {
        return base::Errorf("%s: this version does not read %s yet", path, "reserve bases");
      },
      .Nonforfeiture =
          [](const std::string& path) -> base::Result<NonforfeitureBasisPtr> {
        return base::Errorf("%s: this version does not read %s yet", path, "nonforfeiture bases");
      },
      .Treaties =
          [](const std::string& path) -> base::Result<TreatySetPtr> {
        return base::Errorf("%s: this version does not read %s yet", path, "treaty files");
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
