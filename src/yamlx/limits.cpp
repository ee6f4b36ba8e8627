#include "yamlx/limits.h"

#include "base/format.h"

namespace quorvelin::yamlx {

std::string LimitValue::String() const {
  switch (kind_) {
    case Kind::Int: return base::Sprintf("%v", i_);
    case Kind::Uint: return base::Sprintf("%v", u_);
    case Kind::Float: return base::Sprintf("%v", f_);
    case Kind::Text: return s_;
  }
  return s_;
}

base::Error OverLimit(std::string_view input, const LimitValue& value, const LimitValue& limit,
                      std::string_view todo) {
  return base::Errorf("%s = %v is over the limit of %v (%s)", input, value, limit, todo);
}

}  // namespace quorvelin::yamlx
