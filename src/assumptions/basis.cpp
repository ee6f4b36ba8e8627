#include "assumptions/basis.h"

namespace quorvelin::assumptions {

std::string String(ETIAmount a) { return a == ETIAmount::Face ? "face" : "face_less_debt"; }

}  // namespace quorvelin::assumptions
