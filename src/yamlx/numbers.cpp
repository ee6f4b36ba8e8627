#include "yamlx/numbers.h"

#include <cmath>

#include "base/strconv.h"

namespace quorvelin::yamlx {

const base::Error& ErrNotFinite() {
  static const base::Error err = base::New("is not a finite number");
  return err;
}

base::Result<double> ParseFinite(std::string_view text) {
  base::Result<double> v = base::ParseFloat(text, 64);
  if (!v) return v;
  if (!std::isfinite(*v)) return ErrNotFinite();
  return v;
}

std::string Number(const base::Error& err) {
  return base::Is(err, ErrNotFinite()) ? "finite number" : "number";
}

}  // namespace quorvelin::yamlx
