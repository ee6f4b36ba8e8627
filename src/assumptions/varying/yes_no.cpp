#include "assumptions/varying/yes_no.h"

#include "base/format.h"
#include "base/strings.h"
#include "yamlx/node.h"

namespace quorvelin::assumptions {

base::Error yesNo::decodeYAML(const yamlx::Node& n, yamlx::Decoder&) {
  if (n.Kind == yamlx::NullNode) return {};
  if (n.Kind != yamlx::ScalarNode) return base::New("must be true or false");
  const yamlx::ScalarTag tag = n.IsStr ? yamlx::ScalarTag::Str : n.Tag();
  if (tag == yamlx::ScalarTag::Null) return {};
  if (tag == yamlx::ScalarTag::Bool) {
    On = n.Raw[0] == 't' || n.Raw[0] == 'T';
    return {};
  }
  if (tag != yamlx::ScalarTag::Str) return base::New("must be true or false");
  const std::string& text = n.ScalarText();
  const std::string word = base::ToLower(base::TrimSpace(text));
  if (word == "yes" || word == "true") On = true;
  else if (word == "no" || word == "false") On = false;
  else return base::Errorf("%q must be true or false", text);
  return {};
}

}  // namespace quorvelin::assumptions
