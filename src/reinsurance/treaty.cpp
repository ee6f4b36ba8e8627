#include "reinsurance/treaty.h"

namespace quorvelin::reinsurance {

double Treaty::MaxShare() const {
  if ((ExcessOfRetention || LayerLimit) && !QuotaShareSet) return 1;
  if (QuotaShare.ReadsInforce()) return 1;
  double largest = 0;
  bool any = false;
  for (double v : QuotaShare.Values()) {
    if (!any || v > largest) largest = v;
    any = true;
  }
  return largest;
}

}  // namespace quorvelin::reinsurance
