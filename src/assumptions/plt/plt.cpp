#include "assumptions/plt/plt.h"

#include "base/mathx.h"

namespace quorvelin::assumptions {

double DeterioratedQ(double q, double s, double k, double e) {
  if (k <= 0 || e <= 0) return q;
  if (k >= 1) return 1;
  return base::Min(1, q + e * k * base::Max(0, q - s) / (1 - k));
}

}  // namespace quorvelin::assumptions
