#include "assumptions/basis/file_shapes.h"

#include "assumptions/blocks/endowment.h"

namespace quorvelin::assumptions {

const std::map<std::string, const base::TypeDesc*, std::less<>>& FileShapes() {
  static const std::map<std::string, const base::TypeDesc*, std::less<>> shapes = {
      {"survival_benefits", &base::typeDesc<survivalBenefitFile>()},
  };
  return shapes;
}

}  // namespace quorvelin::assumptions
