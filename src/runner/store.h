// Where a model keeps its run store when the run file names none.
//
//   DefaultStore("/m/config/projection.yaml")   // "/m/config/store"
#pragma once

#include <string>

#include "base/path.h"

namespace quorvelin::runner {

// The folder "store" beside the projection file.
inline std::string DefaultStore(const std::string& projection) {
  return base::filepath::Join({base::filepath::Dir(projection), "store"});
}

}  // namespace quorvelin::runner
