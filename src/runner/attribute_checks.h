// The checks that a line's in-force layout declares every attribute its
// liability basis and treaties read, with the right kind, and the warnings
// for built-in characteristics the layout does not map.
//
//   QV_TRY(checkAttributes(basis, treaties.get(), layout));
//   // "lob/term.yaml: lapse.rate matches on in-force attribute regoin, which layout
//   //  "inforce" (layouts/inforce.yaml) does not declare (its attributes are region;
//   //  did you mean region?)"
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assumptions/basis/attributes.h"
#include "assumptions/basis/basis.h"
#include "base/error.h"
#include "modelpoint/record_catalogue.h"
#include "runner/bases.h"

namespace quorvelin::runner {

// The Levenshtein distance over bytes, case-sensitive.
int editDistance(std::string_view a, std::string_view b);

// The parenthesised hint after an undeclared attribute: the declared names
// and the nearest name among them and the reserved rule keys, if near enough.
std::string attributeHint(std::string_view name, const std::vector<std::string>& declared);

// What the basis reads, and what the treaties read (empty without treaties).
std::pair<assumptions::Attributes, assumptions::Attributes> lineAttributes(const assumptions::Basis& basis,
                                                                           const TreatySet* treaties);

// Every attribute the basis and treaties read is declared by the layout, a
// range on a number attribute; every problem joined.
base::Error checkAttributes(const assumptions::Basis& basis, const TreatySet* treaties,
                            const projection::InforceLayout& layout);

// A warning for each built-in field the rules read and the layout does not map.
std::vector<std::string> unmappedWarnings(std::string_view line, const assumptions::Basis& basis,
                                          const TreatySet* treaties, const projection::InforceLayout& layout);

// One run-log line per attribute value read from the in-force file.
void printAttributeReads(std::ostream& log, const assumptions::Basis& basis, const TreatySet* treaties,
                         const projection::InforceLayout& layout);

}  // namespace quorvelin::runner
