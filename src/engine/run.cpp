#include "engine/run.h"

#include "base/format.h"
#include "yamlx/limits.h"

namespace quorvelin::engine {

base::Error CheckRunSizes(int64_t workers, int64_t batch) {
  if (workers > yamlx::MaxWorkers) {
    return yamlx::OverLimit("workers", workers, yamlx::MaxWorkers,
                            "use fewer workers (-workers, or workers in the run file); 0 uses every CPU");
  }
  if (batch > yamlx::MaxBatch) {
    return yamlx::OverLimit("batch", batch, yamlx::MaxBatch,
                            base::Sprintf("use a smaller batch (-batch); the default is %d", DefaultBatchSize));
  }
  return {};
}

}  // namespace quorvelin::engine
