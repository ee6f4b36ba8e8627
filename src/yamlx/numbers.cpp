#include "yamlx/numbers.h"

#include <cmath>


namespace quorvelin::yamlx {

const base::Error& ErrNotFinite() {
  static const base::Error err = base::New("is not a finite number");
  return err;
}

std::string Number(const base::Error& err) {
  return base::Is(err, ErrNotFinite()) ? "finite number" : "number";
}

}  // namespace quorvelin::yamlx
